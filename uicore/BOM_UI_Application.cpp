#include "uicore/BOM_UI_Application.h"

#include "support/XMLStorage.h"

#ifdef _WIN32
#include <windows.h>

#include "support/UtilityWindows.h"
#endif

TUIApplication::TUIApplication() {
  FTypeName = "App";
  SetName("App");
}

TUIApplication::~TUIApplication() {
  DestroyHandle();
}

void TUIApplication::LoadDocument() {
  // Through the element's own steps, which also drop and refetch "commands", "readers" and "writers".
  if (FInitialized) DoneSubObjects();
  ClearSubObjects();
  bool loaded = false;
  if (!FDocumentPath.empty()) {
    auto storage = std::make_shared<TXMLStorage>();
    // A document that cannot be read leaves the application without sub-objects.
    if (storage->LoadFromFile(FDocumentPath)) loaded = storage->LoadObject(this);
  }
  FDocumentLoaded = loaded;
  if (FDocumentLoaded && FInitialized) InitSubObjects();
}

void TUIApplication::SetDocumentPath(const std::string& path) {
  FDocumentPath = path;
  LoadDocument();
}

#ifdef _WIN32

namespace {

void HandlerWindowProc(void* object, HWND, TWindowMessage& message) {
  TUIWindowMessage forwarded{message.Msg, message.WParam, message.LParam, 0};
  static_cast<TUIApplication*>(object)->WindowProc(forwarded);
  message.Result = forwarded.Result;
}

}  // namespace

bool TUIApplication::CreateHandle() {
  const std::string className = GetWindowClassName();
  // Others find the window by class and title: it carries its title from the start, not from a
  // later WM_SETTEXT that the object's procedure may not pass on.
  const std::string title = GetWindowTitle();
  HWND window = CreateUtilityWindow(nullptr, className.c_str(), 0, TWindowMethod{&HandlerWindowProc, this}, 0,
                                    title.c_str());
  if (!window) return false;
  ShowWindow(window, SW_HIDE);
  FHandle = reinterpret_cast<uintptr_t>(window);
  return true;
}

void TUIApplication::DestroyHandle() {
  if (!FHandle) return;
  HWND window = reinterpret_cast<HWND>(FHandle);
  FHandle = 0;
  DestroyUtilityWindow(window);
}

#else

bool TUIApplication::CreateHandle() {
  return false;
}
void TUIApplication::DestroyHandle() {
  FHandle = 0;
}

#endif
