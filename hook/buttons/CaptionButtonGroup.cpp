#include "hook/buttons/CaptionButtonGroup.h"

#include "hook/actions/ActionConventions.h"
#include "hook/buttons/TitleBarColors.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/ServiceCodes.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {
constexpr UINT kStoreAppBeforeMenu = 0x87D3;  // told to store-app frames before a menu is built
}

// ---- group

TEACaptionButtonGroupAgent::TEACaptionButtonGroupAgent()
    : FLast([this](const std::shared_ptr<IEAAction>& action, bool observe) {
        if (!action) return;
        if (observe)
          action->GetPublisher()->Attach(SelfObserver());
        else
          action->GetPublisher()->Detach(SelfObserver());
      }) {}

TEACaptionButtonGroupAgent::~TEACaptionButtonGroupAgent() = default;

std::shared_ptr<IEAObserver> TEACaptionButtonGroupAgent::SelfObserver() {
  return SelfRef<IEAObserver>(static_cast<IEAObserver*>(static_cast<IEAAgent*>(this)));
}

void TEACaptionButtonGroupAgent::SetParam(const std::string& key, const Variant& value) {
  if (key != "agent") {
    TEACaptionButtonAgent::SetParam(key, value);
    return;
  }
  // Members are always of the member class, whatever type they name.
  if (auto member = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(value.AsString(), "CAPTIONBUTTONGROUPPEDAGENT")))
    FAgents.Add(member);
}

void TEACaptionButtonGroupAgent::Init(const std::shared_ptr<IItem>& owner) {
  TEACaptionButtonAgent::Init(owner);
  FGroupOwner = owner;
  const auto self = SelfRef<IItem>(static_cast<IEAAgent*>(this));
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->Init(self);
}

void TEACaptionButtonGroupAgent::Done() {
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->Done();
  FLast.Clear(false);
  TEACaptionButtonAgent::Done();
  FGroupOwner.reset();
}

void TEACaptionButtonGroupAgent::Bind() {
  TEACaptionButtonAgent::Bind();
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->Bind();
}

void TEACaptionButtonGroupAgent::Unbind() {
  if (FLast.Action()) FLast.Action()->GetPublisher()->Detach(SelfObserver());
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->Unbind();
  TEACaptionButtonAgent::Unbind();
}

void TEACaptionButtonGroupAgent::AttachWindow() {
  TEACaptionButtonAgent::AttachWindow();
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->AttachWindow();
  FLastVisible = ActionParamToBoolean(GetParamValue("visible", Variant(true)), true);
}

void TEACaptionButtonGroupAgent::DetachWindow() {
  FPopupMenu.reset();
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->DetachWindow();
  TEACaptionButtonAgent::DetachWindow();
}

std::shared_ptr<IEAAction> TEACaptionButtonGroupAgent::MemberAction(const std::shared_ptr<IEAAgent>& member) const {
  const auto actions = GetActions();
  return member && actions ? std::dynamic_pointer_cast<IEAAction>(actions->GetItemByName(member->GetActionName()))
                           : nullptr;
}

Variant TEACaptionButtonGroupAgent::GetParamValue(const std::string& name, const Variant& defaultValue) const {
  Variant value = TEACaptionButtonAgent::GetParamValue(name, defaultValue);
  if (!SameTextAscii(name, "visible")) return value;
  std::vector<bool> enabled;
  for (int i = 0; i < FAgents.GetCount(); ++i) {
    const auto action = MemberAction(FAgents.GetItems(i));
    enabled.push_back(action && action->IsEnabled());
  }
  return Variant(std::string(GroupVisible(ActionParamToBoolean(value, true), enabled) ? "True" : "False"));
}

void TEACaptionButtonGroupAgent::OnUpdate(const std::shared_ptr<IPublisher>& publisher) {
  const auto action = publisher ? std::dynamic_pointer_cast<IEAAction>(publisher->GetSubject()) : nullptr;
  if (!action) return;
  UpdateHint(action);
  UpdateImagesAndRedraw(action);
}

void TEACaptionButtonGroupAgent::Changed() {
  const bool visible = ActionParamToBoolean(GetParamValue("visible", Variant(true)), true);
  bool dirty = visible != FLastVisible;
  if (FLast.Action() && !FLast.Action()->IsEnabled()) {
    FLast.Clear(true);
    dirty = true;
  }
  if (!dirty) return;
  FLastVisible = visible;
  const auto owner = ButtonOwner();
  if (owner && owner->DrawExpected()) {
    owner->Changed();
    owner->UpdateMainWindowFrame(0);
  }
}

void TEACaptionButtonGroupAgent::Click() {
  if (const auto last = FLast.Member())
    last->Execute();
  else
    PopupMenu();
}

bool TEACaptionButtonGroupAgent::UpdateImages(const std::shared_ptr<IEAAction>&) {
  const auto own = FindAction();
  if (!own) return false;
  const bool result = TEACaptionButtonAgent::UpdateImages(own);
  const auto member = FLast.Member();
  const auto action = FLast.Action();
  const auto owner = ButtonOwner();
  const auto icons = owner ? owner->GetIconManager() : nullptr;
  if (!member || !action || !icons) return result;
  // The pressed face shows the glyph of the member used last.
  std::shared_ptr<IOperation> operation;
  if (member->GetActionKind() == TActionKind::ak_ConcreteOperation)
    operation = action->GetOperations().GetItems(member->GetOperationName());
  else
    operation = action->GetNextVisibleOperation(member);
  if (!operation) return result;
  TIconRef found;
  const auto tryImage = [&](const std::string& name) {
    if (!name.empty() && !(found && found->IsValid())) found = icons->GetIcon(name);
  };
  if (ToolWindowFrame()) {
    tryImage(operation->GetDownImageSmall());
    tryImage(operation->GetImageSmall());
  }
  tryImage(operation->GetDownImage());
  tryImage(operation->GetImage());
  if (found && found->IsValid()) SetDownImage(found);
  return result;
}

std::shared_ptr<IWindowHandler> TEACaptionButtonGroupAgent::GetWindowHandler() const {
  return WindowHandlerOf(FGroupOwner.lock());
}

std::shared_ptr<IActions> TEACaptionButtonGroupAgent::GetActions() const {
  const auto owner = std::dynamic_pointer_cast<IWindowPartOwner>(FGroupOwner.lock());
  return owner ? owner->GetActions() : nullptr;
}

std::shared_ptr<ITriggers> TEACaptionButtonGroupAgent::GetTriggers() const {
  const auto owner = std::dynamic_pointer_cast<IWindowPartOwner>(FGroupOwner.lock());
  return owner ? owner->GetTriggers() : nullptr;
}

std::string TEACaptionButtonGroupAgent::GetGroupMenuStructure() {
  std::string result;
  for (int i = 0; i < FAgents.GetCount(); ++i) {
    const auto member = FAgents.GetItems(i);
    const auto action = MemberAction(member);
    if (!action || !action->HasMenuOfKind(TMenuKind::mkNormal, member)) continue;
    const std::string text = action->GetMenuStructure(TMenuKind::mkNormal, member);
    if (!text.empty()) result += PrefixGroupMenuNames(text, i);
  }
  return result;
}

bool TEACaptionButtonGroupAgent::BuildGroupMenu() {
  FPopupMenu.reset();
  const std::string text = GetGroupMenuStructure();
  if (text.empty()) return false;
  const auto handler = GetWindowHandler();
  if (handler && handler->IsMetroFrame()) ::SendMessageW(handler->GetWnd(), kStoreAppBeforeMenu, 0, 0);
  try {
    FPopupMenu = std::make_unique<TPopupMenu>(handler ? handler->GetServiceWnd() : nullptr);
    const std::weak_ptr<IEAAgent> weak = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
    FillMenuFromStructure(
        &FPopupMenu->Items(), text,
        [weak](TMenuItem& item) {
          if (const auto group = std::dynamic_pointer_cast<TEACaptionButtonGroupAgent>(weak.lock()))
            group->GroupMenuItemClick(item);
        },
        static_cast<int>(TMenuKind::mkCaptionButton));
  } catch (const std::exception&) {
    FPopupMenu.reset();
    return false;
  }
  return true;
}

void TEACaptionButtonGroupAgent::PopupMenu() {
  if (!BuildGroupMenu()) return;
  POINT point{};
  ::GetCursorPos(&point);
  const auto handler = GetWindowHandler();
  if (handler && handler->IsConsole()) {
    // A console window's menu is shown by the product's console program.
    const HWND wnd = handler->GetWnd();
    const UINT service = RegisterSharedMessages().ServiceMessage;
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(wnd, service, 4, MAKELPARAM(point.x, point.y), SMTO_ABORTIFHUNG, 5000, &answer);
    if (::SendMessageTimeoutW(wnd, service, 5, reinterpret_cast<LPARAM>(FPopupMenu->Handle()), SMTO_ABORTIFHUNG,
                              60000, &answer) &&
        answer != 0)
      FPopupMenu->ClickCommand(static_cast<UINT>(answer));
    return;
  }
  FPopupMenu->Popup(point.x, point.y);
}

void TEACaptionButtonGroupAgent::GroupMenuItemClick(TMenuItem& item) {
  int index = -1;
  std::string name;
  if (!ParseGroupMenuItemName(item.Name, index, name) || index >= FAgents.GetCount()) return;
  const auto member = FAgents.GetItems(index);
  const auto action = MemberAction(member);
  if (!member || !action) return;
  const auto kind = static_cast<TMenuKind>(item.Tag);
  FLast.Run(member, action, [&] { return action->ExecuteMenuCommand(name, member, kind); });
}

// ---- member

void TEACaptionButtonGrouppedAgent::Execute() {
  if (ActionParamToBoolean(GetParamValue("menu_on_left_click", Variant(false)), false))
    PopupMenu();
  else
    TAgent::Execute();
}

void TEACaptionButtonGrouppedAgent::OnUpdate(const std::shared_ptr<IPublisher>& publisher) {
  TAgent::OnUpdate(publisher);
  if (const auto group = std::dynamic_pointer_cast<IEACaptionButtonGroupAgent>(GetOwner())) group->Changed();
}

void TEACaptionButtonGrouppedAgent::PopupMenu() {
  if (const auto action = FindAction())
    action->ShowExtendedUI(TUIContext::ucCaptionButton, SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
}

// ---- separator

int SeparatorWidth(int buttonWidth) { return buttonWidth / 3; }

std::shared_ptr<IEACaptionButtonAgentOwner> TEACaptionButtonSeparator::ButtonOwner() const {
  return std::dynamic_pointer_cast<IEACaptionButtonAgentOwner>(GetOwner());
}

bool TEACaptionButtonSeparator::ToolWindowFrame() const {
  const auto owner = ButtonOwner();
  return owner && IsToolWindowFrame(owner->GetBorderStyle());
}

void TEACaptionButtonSeparator::AttachWindow() {
  TAgent::AttachWindow();
  SetParamValue("visible", Variant(std::string("True")));
}

int TEACaptionButtonSeparator::GetWidth() {
  if (ToolWindowFrame()) return SeparatorWidth(::GetSystemMetrics(SM_CXSMSIZE));
  const auto owner = ButtonOwner();
  SIZE size{};
  if (owner)
    size = owner->CaptionButtonSize(owner->CheckComposition());
  else
    GetSystemCaptionButtonSize(false, size);
  return SeparatorWidth(size.cx);
}

int TEACaptionButtonSeparator::GetHeight() {
  const auto owner = ButtonOwner();
  return owner ? owner->CaptionButtonHeight(ToolWindowFrame(), owner->CheckComposition())
               : GetCaptionButtonHeight(ToolWindowFrame(), false);
}

void TEACaptionButtonSeparator::SetLeft(int value) {
  FLeft = value;
  FRect = RECT{FLeft, FTop, FLeft + GetWidth(), FTop + GetHeight()};
}

void TEACaptionButtonSeparator::SetTop(int value) {
  FTop = value;
  FRect = RECT{FLeft, FTop, FLeft + GetWidth(), FTop + GetHeight()};
}

// ---- toggle button

const char* TogglePictureName(bool opened, bool rightToLeft) {
  return opened != rightToLeft ? "CLOSETOGGLEBUTTON" : "OPENTOGGLEBUTTON";
}

void TEACaptionButtonToggleAgent::Initialize() {
  TEACaptionButtonAgent::Initialize();
  FIsToggleAgent = true;
}

void TEACaptionButtonToggleAgent::AttachWindow() {
  UpdateTogglePicture();
  TEACaptionButtonAgent::AttachWindow();
}

void TEACaptionButtonToggleAgent::Click() {
  if (const auto owner = ButtonOwner()) owner->OnToggleButtonClick();
}

void TEACaptionButtonToggleAgent::AfterMessage(TMessage& message, bool beforeHandled) {
  if (message.Msg == RegisterSharedMessages().ServiceMessage && message.WParam == svcCaptionButtonsChanged &&
      message.LParam == 1) {
    UpdateTogglePicture();
    return;
  }
  TEACaptionButtonAgent::AfterMessage(message, beforeHandled);
}

int TEACaptionButtonToggleAgent::GetImageHeight() {
  const TIconRef& image = Image();
  return image && image->IsValid() ? image->Height() : GetHeight();
}

void TEACaptionButtonToggleAgent::UpdateTogglePicture() {
  SetImage(nullptr);
  SetDownImage(nullptr);
  const auto owner = ButtonOwner();
  if (const auto icons = owner ? owner->GetIconManager() : nullptr) {
    const HWND wnd = owner->GetWindow();
    const bool rtl = wnd && (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const std::string base = TogglePictureName(owner->IsToggleWindowOpened(), rtl);
    TIconRef image = ToolWindowFrame() ? icons->GetIcon(base + "_SMALL") : nullptr;
    if (!image || !image->IsValid()) image = icons->GetIcon(base);
    SetImage(image);
    SetDownImage(image);
  }
  UpdateBackgroundIconSet();
  if (IsAttached() && ActionParamToBoolean(GetParamValue("visible", Variant(false)), false)) Draw(nullptr);
}

void RegisterCaptionButtonGroupClasses() {
  if (!FindItemClass("CAPTIONBUTTONTOGGLEAGENT"))
    RegisterItemClass<TEACaptionButtonToggleAgent>("CAPTIONBUTTONTOGGLEAGENT");
  if (!FindItemClass("CAPTIONBUTTONGROUPAGENT")) RegisterItemClass<TEACaptionButtonGroupAgent>("CAPTIONBUTTONGROUPAGENT");
  if (!FindItemClass("CAPTIONBUTTONGROUPPEDAGENT"))
    RegisterItemClass<TEACaptionButtonGrouppedAgent>("CAPTIONBUTTONGROUPPEDAGENT");
  if (!FindItemClass("CAPTIONBUTTONSEPARATOR")) RegisterItemClass<TEACaptionButtonSeparator>("CAPTIONBUTTONSEPARATOR");
}

}  // namespace hook
