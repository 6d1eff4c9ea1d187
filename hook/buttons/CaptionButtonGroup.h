// Special caption buttons: a group button that stands for member agents (its menu joins the
// members' menus; a left click repeats the member used last), the members themselves (no button
// of their own), a separator, an empty gap a third of a button wide, and the toggle button.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/buttons/CaptionButtonAgent.h"
#include "hook/buttons/GroupMenuRoutines.h"
#include "hook/core/PopupMenu.h"

namespace hook {

class IEACaptionButtonGroupAgent : public virtual IInterface {
 public:
  // A member's action changed.
  virtual void Changed() = 0;
};

class TEACaptionButtonGroupAgent : public TEACaptionButtonAgent,
                                   public IWindowPartOwner,
                                   public IEACaptionButtonGroupAgent {
 public:
  TEACaptionButtonGroupAgent();
  ~TEACaptionButtonGroupAgent() override;
  std::string GetName() const override { return TEACaptionButtonAgent::GetName(); }
  void SetName(const std::string& name) override { TEACaptionButtonAgent::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }
  std::string GetTypeName() const override { return "CAPTIONBUTTONGROUPAGENT"; }

  void SetParam(const std::string& key, const Variant& value) override;
  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void Bind() override;
  void Unbind() override;
  void AttachWindow() override;
  void DetachWindow() override;
  // "visible" holds only when the group's own flag does and a member's action is enabled.
  Variant GetParamValue(const std::string& name, const Variant& defaultValue) const override;
  void OnUpdate(const std::shared_ptr<IPublisher>& publisher) override;

  void Click() override;
  bool HasMenu() override { return true; }
  void PopupMenu() override;
  bool UpdateImages(const std::shared_ptr<IEAAction>& action) override;

  // IWindowPartOwner: the group's own owner's, so that members find the window's actions.
  std::shared_ptr<IWindowHandler> GetWindowHandler() const override;
  std::shared_ptr<IActions> GetActions() const override;
  std::shared_ptr<ITriggers> GetTriggers() const override;

  void Changed() override;

  // The group menu's text, and a click on one of its items (open to tests).
  std::string GetGroupMenuStructure();
  void GroupMenuItemClick(TMenuItem& item);
  TAgents& Members() { return FAgents; }
  std::shared_ptr<IEAAgent> LastAgent() const { return FLast.Member(); }

 private:
  bool BuildGroupMenu();
  std::shared_ptr<IEAAction> MemberAction(const std::shared_ptr<IEAAgent>& member) const;
  std::shared_ptr<IEAObserver> SelfObserver();

  TAgents FAgents;
  TLastMemberChoice<std::shared_ptr<IEAAgent>, std::shared_ptr<IEAAction>> FLast;
  bool FLastVisible = false;
  std::unique_ptr<TPopupMenu> FPopupMenu;
  std::weak_ptr<IItem> FGroupOwner;
};

class IEAContextMenuOwner : public virtual IInterface {
 public:
  virtual void PopupMenu() = 0;
};

class TEACaptionButtonGrouppedAgent : public TAgent, public IEAContextMenuOwner {
 public:
  std::string GetTypeName() const override { return "CAPTIONBUTTONGROUPPEDAGENT"; }
  void Execute() override;
  void OnUpdate(const std::shared_ptr<IPublisher>& publisher) override;
  void PopupMenu() override;
};

class TEACaptionButtonSeparator : public TAgent, public IMessageHandler, public IEACaptionButtonAgent {
 public:
  std::string GetTypeName() const override { return "CAPTIONBUTTONSEPARATOR"; }
  void AttachWindow() override;

  bool BeforeMessage(TMessage&) override { return false; }
  void AfterMessage(TMessage&, bool) override {}

  int GetLeft() const override { return FLeft; }
  void SetLeft(int value) override;
  int GetTop() const override { return FTop; }
  void SetTop(int value) override;
  int GetWidth() override;
  int GetHeight() override;
  std::string GetHint() const override { return {}; }
  int GetCorner() const override { return FButtonCorner; }
  void SetCorner(int value) override { FButtonCorner = value; }
  RECT GetScreenRect() override { return RECT{}; }
  bool GetActiveState() const override { return FActiveState; }
  void SetActiveState(bool value) override { FActiveState = value; }
  bool GetIsSqueezed() const override { return FIsSqueezed; }
  void SetIsSqueezed(bool value) override { FIsSqueezed = value; }
  void Draw(HDC) override {}
  bool MouseOnButton(int, int) override { return false; }
  RECT GetFrameRect() const override { return FRect; }

 private:
  std::shared_ptr<IEACaptionButtonAgentOwner> ButtonOwner() const;
  bool ToolWindowFrame() const;
  RECT FRect{};
  int FLeft = kHiddenButtonLeft, FTop = 0, FButtonCorner = 0;
  bool FActiveState = false, FIsSqueezed = false;
};

// Registered as "CAPTIONBUTTONTOGGLEAGENT": made by the trigger itself; shown when buttons did not
// fit into the title bar, it opens and closes the toggle window that holds them.
class TEACaptionButtonToggleAgent : public TEACaptionButtonAgent, public IToggleAgent {
 public:
  void Initialize() override;
  std::string GetTypeName() const override { return "CAPTIONBUTTONTOGGLEAGENT"; }
  void AttachWindow() override;
  void Click() override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;

  int GetImageHeight() override;
  void UpdateTogglePicture() override;
  void SetHint(const std::string& value) override { SetHintText(value); }
};

// The picture of the toggle button: "OPEN..." while closed in a left-to-right window, "CLOSE..."
// while open, the other way round in a right-to-left window.
const char* TogglePictureName(bool opened, bool rightToLeft);

// The separator's width: a third of the button width, rounded toward zero.
int SeparatorWidth(int buttonWidth);

void RegisterCaptionButtonGroupClasses();

}  // namespace hook
