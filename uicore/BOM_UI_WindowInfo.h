// A window as the configuration program's criteria and pickers see it, and the counted record
// that travels in a param ("WindowHandle") while a window is picked: a reference to a live object,
// never an address, so that a command built from text cannot point the criteria at arbitrary
// memory, and a 64-bit handle is never cut to 32 bits on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/Variants.h"

// Its handle (0 without a window), program file, class name and caption; the caption also as
// the window has it (UTF-16) where the picker read it, empty otherwise.
struct TModelWindowInfo {
  uintptr_t Wnd = 0;
  std::string FileName;
  std::string WindowClass;
  std::string WindowCaption;
  std::wstring WideCaption;
};

class TWindowInfoObject : public IInterface {
 public:
  explicit TWindowInfoObject(TModelWindowInfo info) : Info(std::move(info)) {}
  TModelWindowInfo Info;
};
using TWindowInfoObjectPtr = std::shared_ptr<TWindowInfoObject>;
