// The minimize-to-tray-or-edge action: hides a window (with the windows of its thread that a modal
// dialog disabled, and its hidden application window) and removes it from the taskbar, with an
// icon in the notification area or a small window at the screen edge standing in for it; a click
// on the icon brings it back. Every hide and restore is told to the center ("UnhideWindow"), so
// that it can list and restore hidden windows. A hidden window is always shown again when the
// action leaves it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/actions/AltMinimizeIcons.h"
#include "hook/core/Actions.h"

namespace hook {

class TTimer;
class TPopupMenu;

class TAltMinimizeAction : public TMessageHandlerAction, public altminimize::IIconOwner {
 public:
  TAltMinimizeAction();
  ~TAltMinimizeAction() override;

  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& operation,
                           const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return true; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& commandName, const std::shared_ptr<IEAAgent>& context,
                          TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  std::string GetActionClassName() const override { return "TAltMinimizeAction"; }

  // IIconOwner
  HWND MainWnd() const override { return GetWnd(); }
  TRect MainWndRect() const override { return FMainWndRect; }
  TWindowShowState MainWndState() const override { return FWindowState; }
  void IconicModeOn(const std::string& mode) override;
  void IconicModeOff() override;
  bool IsIconic() const override { return FMinimized; }
  bool IsConsole() const override;
  void PopupMenu(int atX, int atY, bool showTransparency) override;
  void LeftMouseClick(const std::string& context, bool keepVisible) override;
  HICON GetIcon() override;
  HICON GetLargeIcon() override;
  void SaveParamsToRegistry() override;
  void SetIconCaptured(bool value) override;

  altminimize::TTrayIcon& TrayIcon() { return *FTrayIcon; }
  altminimize::TEdgeIcon& EdgeIcon() { return *FEdgeIcon; }
  bool PreventRestore() const { return FPreventRestore; }
  bool IsWindowActiveForClick() const { return FIsWindowActive; }
  // The icons' context menu while it exists, and the click on one of its items.
  TPopupMenu* ContextMenu() const { return FMenu.get(); }
  void ContextMenuItemClick(const std::string& itemName);
  // Builds the icons' context menu without showing it.
  void BuildContextMenu(bool showTransparency);

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  // Hands a notice to the center's "UnhideWindow" receiver; false without a client.
  virtual bool SendCenterNotice(int32_t code, const std::string& data);

 private:
  void HideWindow(const std::shared_ptr<IEAAgent>& context);
  void RestoreWindow();
  // Restores even when the action is disabled: a hidden window is never left behind.
  void ForceRestore();
  void StoreMainWndRect();
  void RefreshWindowIcons();
  void DestroyWindowIcons();
  void LoadParamsFromRegistry();
  void OnTraceDeactivateTimer();
  altminimize::TAltMinimizeMenuState MenuState(const std::shared_ptr<IEAAgent>& context) const;

  std::unique_ptr<altminimize::TTrayIcon> FTrayIcon;
  std::unique_ptr<altminimize::TEdgeIcon> FEdgeIcon;
  bool FMinimized = false;
  TWindowShowState FWindowState = wsNormal;
  bool FCheckWMShowWindow = true;
  bool FIsWindowActive = false;
  std::unique_ptr<TPopupMenu> FMenu;
  bool FDisableShowing = false;
  bool FPreventRestore = false;
  bool FInsideApplyOperation = false;
  bool FSkipRestoration = false;
  HICON FWindowIcon = nullptr;
  HICON FWindowIconLarge = nullptr;
  bool FUseCustomIcon = false;
  std::string FCustomIconStr;
  std::string FCustomIconLargeStr;
  HICON FCustomIcon = nullptr;
  HICON FCustomIconLarge = nullptr;
  TTimer* FTraceDeactivateTimer = nullptr;  // owned by the extender
  bool FIconCaptured = false;
  TRect FMainWndRect;
  int FStoredTransparency = 0;  // the edge icon's transparency as the registry has it
  std::string FMenuContextName;
  bool FDetaching = false;
};

// The top-level windows of the window's thread (never the window itself): SW_HIDE hides the
// visible disabled ones (the windows a modal dialog disabled) and marks them; any other command
// shows the marked ones again, last hidden first.
void ShowThreadWindows(HWND wnd, int cmdShow);
// Whether a window carries the mark of ShowThreadWindows.
bool IsMarkedThreadWindow(HWND wnd);

// Registers "ALTMINIMIZEACTION" (once per process).
void RegisterAltMinimizeAction();

}  // namespace hook
