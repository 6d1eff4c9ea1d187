// The system side of the title-bar measurement: the window's accessible roots and the
// screen-reader switch that a chat program needs before it reports its title-bar controls.
#pragma once

#include <windows.h>

#include "hook/buttons/TitleBarMeasure.h"

namespace hook {

// Switches the system's screen-reader flag on for its lifetime when it was off, and off again at
// the end, also when the walk in between fails. Nothing is broadcast: other programs would
// otherwise rebuild their accessibility support twice per check.
class TScreenReaderScope {
 public:
  TScreenReaderScope();
  ~TScreenReaderScope();
  TScreenReaderScope(const TScreenReaderScope&) = delete;
  TScreenReaderScope& operator=(const TScreenReaderScope&) = delete;
  bool SwitchedOn() const { return FSwitchedOn; }

 private:
  bool FSwitchedOn = false;
};

bool IsScreenReaderFlagSet();

// Active Accessibility behind the measurement's seam.
class TSystemTitleBarAccessibility : public ITitleBarAccessibility {
 public:
  std::shared_ptr<IAccNode> Root(uintptr_t wnd, int rootIndex) override;
  std::shared_ptr<void> ScreenReaderScope() override;
};

// COM for the calling thread while it measures; left as it was when the thread had it already.
class TComThreadScope {
 public:
  TComThreadScope();
  ~TComThreadScope();
  TComThreadScope(const TComThreadScope&) = delete;
  TComThreadScope& operator=(const TComThreadScope&) = delete;

 private:
  bool FUninitialize = false;
};

}  // namespace hook
