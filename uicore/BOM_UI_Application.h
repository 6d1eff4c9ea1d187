// The application element: the root of a program whose object tree is described by a storage
// document. It loads itself and its tree from the document, owns one hidden top-level handler
// window through which the program receives window messages, and has an entry point Run that the
// program's application object overrides.
#pragma once

#include <cstdint>
#include <string>

#include "uicore/BOM_UI_Objects.h"

// A window message as the handler window hands it to the application; Result is returned.
struct TUIWindowMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

class IUIApplication : public virtual IBOMObject {
 public:
  virtual void SetDocumentPath(const std::string& path) = 0;
  virtual bool IsDocumentLoaded() = 0;
  virtual void Run() = 0;
};

class TUIApplication : public TUIElement, public virtual IUIApplication {
 public:
  TUIApplication();
  ~TUIApplication() override;

  // ---- virtual operations added, in slot order ----
  virtual void WindowProc(TUIWindowMessage& message) = 0;
  virtual std::string GetWindowClassName() = 0;
  virtual std::string GetWindowTitle() = 0;
  // Finalizes and drops the sub-objects, loads the tree from the document path, and initializes
  // the new sub-objects when the application is initialized.
  virtual void LoadDocument();
  void SetDocumentPath(const std::string& path) override;
  void Run() override {}

  bool IsDocumentLoaded() override { return FDocumentLoaded; }
  const std::string& GetDocumentPath() const { return FDocumentPath; }

  // The hidden top-level handler window (Windows only; false where there are no windows).
  bool CreateHandle();
  void DestroyHandle();
  // The handler window's handle (an HWND), 0 when there is none.
  uintptr_t GetHandle() const { return FHandle; }

 protected:
  std::string FDocumentPath;
  bool FDocumentLoaded = false;
  uintptr_t FHandle = 0;
};
