// One extra button in a window's title bar: bound to one action of the window, it shows the
// image of the action's operation, takes its tooltip from the operation's caption and hot key,
// follows the action's enabled state, paints itself and turns mouse input on its rectangle into
// a click (run the action or open its menu) or a context menu.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/buttons/CaptionButtonInterfaces.h"
#include "hook/core/Activators.h"
#include "hook/core/IconManager.h"

namespace hook {

// The mouse messages a button acts on.
bool IsButtonMouseMessage(UINT msg);

// Registered as "CAPTIONBUTTONAGENT".
class TEACaptionButtonAgent : public TAgent, public IEACaptionButtonAgent, public IMessageHandler {
 public:
  std::string GetTypeName() const override { return "CAPTIONBUTTONAGENT"; }
  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void AttachWindow() override;
  void DetachWindow() override;
  void OnUpdate(const std::shared_ptr<IPublisher>& publisher) override;

  virtual void Click();
  virtual bool HasMenu();
  virtual void PopupMenu();
  virtual std::shared_ptr<IOperation> GetOperation(const std::shared_ptr<IEAAction>& action);
  virtual bool UpdateImages(const std::shared_ptr<IEAAction>& action);
  void UpdateImagesAndRedraw(const std::shared_ptr<IEAAction>& action);
  void UpdateHint(const std::shared_ptr<IEAAction>& action);
  void UpdateBackgroundIconSet();

  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;

  // IEACaptionButtonAgent
  int GetLeft() const override { return FLeft; }
  void SetLeft(int value) override;
  int GetTop() const override { return FTop; }
  void SetTop(int value) override;
  int GetWidth() override;
  int GetHeight() override;
  std::string GetHint() const override { return FHint; }
  int GetCorner() const override { return FButtonCorner; }
  void SetCorner(int value) override;
  RECT GetScreenRect() override;
  bool GetActiveState() const override { return FActiveState; }
  void SetActiveState(bool value) override { FActiveState = value; }
  bool GetIsSqueezed() const override { return FIsSqueezed; }
  void SetIsSqueezed(bool value) override;
  void Draw(HDC dc) override;
  bool MouseOnButton(int x, int y) override;
  RECT GetFrameRect() const override { return FRect; }

  bool IsVisible() const;
  bool IsPressed() const { return FPressed; }
  bool IsToggleAgent() const { return FIsToggleAgent; }

 protected:
  bool FIsToggleAgent = false;
  bool ToolWindowFrame() const;
  std::shared_ptr<IEACaptionButtonAgentOwner> ButtonOwner() const;
  // The pressed picture (descendants show another glyph there).
  void SetDownImage(TIconRef image) { FDownImage = std::move(image); }
  void SetImage(TIconRef image) { FImage = std::move(image); }
  const TIconRef& Image() const { return FImage; }
  void SetHintText(std::string hint) { FHint = std::move(hint); }

 private:
  // The owner seen through its two interfaces, cast once at Init: every hit test and paint asks
  // for them once per button, and a cross cast costs more than the rest of the hit test.
  std::weak_ptr<IEACaptionButtonAgentOwner> FButtonOwner;
  std::weak_ptr<IWindowPartOwner> FPartOwner;
  // The handler attached to, while attached: the way through the owner cost several locked
  // counts on every hit test.
  std::weak_ptr<IWindowHandler> FAttachedHandler;
  // The owner's hit-test answer, while attached.
  std::shared_ptr<TButtonHitGate> FHitGate;
  // The button on the screen from the frame geometry (not squeezed, no floating window).
  RECT FrameScreenRect(const TButtonFrameGeometry& geometry, IEACaptionButtonAgentOwner& owner) const;
  std::shared_ptr<IWindowHandler> Handler() const;
  HWND Wnd() const;
  bool TakesMouse() const;
  bool OnButton(LPARAM screenPoint);
  bool OnButtonClient(LPARAM clientPoint);
  void Capture(bool on);
  std::shared_ptr<IEACaptionButtonAgent> Self();
  void SetVisible(bool value);
  // caption: the whole caption in the DC's coordinates when the themed caption goes under the
  // button's background (a painted frame composed in a buffer), else null.
  void DrawInto(HDC dc, const RECT& rect, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner,
                const RECT* caption = nullptr);
  void DrawSqueezed(HDC dc, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner);
  void DrawFloating(HDC dc, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner);

  RECT FRect{};
  int FLeft = kHiddenButtonLeft, FTop = 0;
  bool FMouseLButtonDown = false, FMouseRButtonDown = false, FPressed = false;
  TIconRef FImage, FDownImage;
  TBackgroundIconSet FBackgroundIconSet{};
  int FButtonCorner = 0;
  std::string FHint;
  bool FActiveState = false;
  bool FIsSqueezed = false;
  bool FIsQuickbooksWindow = false;
};

}  // namespace hook
