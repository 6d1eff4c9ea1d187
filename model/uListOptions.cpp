#include "model/uListOptions.h"

#include <algorithm>

#include "uicore/BOM_UI_Objects.h"
#include "model/uModelServices.h"
#include "support/Routines.h"

namespace {

constexpr uint8_t kStored = BOM_PARAM_STORED;

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

// The edited list of the three list groups: the target itself unless it is one of their items.
IUIListPtr ListOfTarget(const IUIElementPtr& target, const std::string& contentType) {
  if (!target) return nullptr;
  if (target->GetTypeName() != contentType) return Supports<IUIList>(target);
  return Supports<IUIList>(target->FindObject(".."));
}

void SetOrAdd(const IBOMObjectPtr& object, const std::string& name, const Variant& value, uint8_t flags) {
  if (object->ParamExists(name))
    object->SetParam(name, value);
  else
    object->AddParam(name, value, flags);
}

void EnableWhenListHasItems(const IUICommandPtr& command, const IUIListPtr& list) {
  command->SetEnabled(list && list->GetItemCount() > 0);
  command->SetResult(UI_RESULT_HANDLED);
}

// The program folder, from the center's path in it (with its trailing separator).
std::string ProgramFolder() {
  const auto& path = ModelServices().CenterProgramPath;
  const std::string file = path ? path() : std::string();
  const size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace

void UpdateStandardWindowSizes(const IUIListPtr& list) {
  if (!list) return;
  std::string sizes;
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (const IUIElementPtr item = list->GetItem(Variant(i))) sizes += item->GetParamStr("window_size") + ";";
  SetOrAdd(list, "standard_window_sizes", Variant(sizes), kStored);
}

void UpdateItemsList(const IUIListPtr& list) {
  if (!list) return;
  std::string names;
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (const IUIElementPtr item = list->GetItem(Variant(i))) names += item->GetName() + ";";
  SetOrAdd(list, "ItemsList", Variant(names), 0);
}

// ---- TResizeActionOptions ----

TResizeActionOptions::TResizeActionOptions() {
  FTypeName = "RESIZEACTIONOPTIONS";
  FContentType = "RESIZEACTIONOPTIONSITEM";
  AddParam("notify_on_save", Variant(true), 0);
}

IUIListPtr TResizeActionOptions::GetEditedList(const IUIElementPtr& target) {
  return ListOfTarget(target, GetContentType());
}

std::string TResizeActionOptions::GetNewItemBaseName() {
  return std::string();
}

std::string TResizeActionOptions::GetSearchableItemText(const IUIElementPtr& item) {
  if (!item) return std::string();
  return WindowSizeDisplayName(item->GetParamStr("window_size", "0_0x0_0"));
}

void TResizeActionOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  if (CommandName(command) == "UpdateValues") EnableWhenListHasItems(command, GetEditedList(target));
}

void TResizeActionOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = CommandName(command);
  if (name == "UpdateValues") {
    const IUIListPtr list = GetEditedList(target);
    if (!list) return;
    UpdateStandardWindowSizes(list);
    const std::string sizes = list->GetParamStr("standard_window_sizes");
    std::string shown;
    for (size_t start = 0; start < sizes.size();) {
      size_t end = sizes.find(';', start);
      if (end == std::string::npos) end = sizes.size();
      if (end > start) shown += WindowSizeDisplayName(sizes.substr(start, end - start)) + ";";
      start = end + 1;
    }
    command->AddParam("ValuesMapping", Variant(sizes), 0);
    command->AddParam("DisplayValues", Variant(shown), 0);
  } else if (name == "SaveOptions" && target) {
    UpdateStandardWindowSizes(Supports<IUIList>(target->FindObject("/Options/ResizeAction")));
  }
}

TResizeActionOptionsItem::TResizeActionOptionsItem() {
  FTypeName = "RESIZEACTIONOPTIONSITEM";
  // A new size changes the window (a size with both parts unset would leave it as it is), and its
  // name reads the same on its page, in the resize lists and in the window's menu.
  AddParam("window_size", Variant(std::string("100%x100%")), kStored);
}

// ---- TShellExecuteOptions ----

TShellExecuteOptions::TShellExecuteOptions() {
  FTypeName = "SHELLEXECUTEOPTIONS";
  FContentType = "SHELLEXECUTEOPTIONSITEM";
  AddParam("new_window_rule_prefix", Variant(std::string("Shortcut")), 0);
  AddParam("notify_on_save", Variant(true), 0);
  AddParam("ItemsList", Variant(std::string()), 0);
}

void TShellExecuteOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (IsInitialized()) UpdateItemsList(Supports<IUIList>(Self()));
}

IUIListPtr TShellExecuteOptions::GetEditedList(const IUIElementPtr& target) {
  return ListOfTarget(target, GetContentType());
}

std::string TShellExecuteOptions::GetNewItemBaseName() {
  return GetParamStr("new_window_rule_prefix", "Shortcut");
}

void TShellExecuteOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  if (CommandName(command) == "UpdateValues") EnableWhenListHasItems(command, GetEditedList(target));
}

void TShellExecuteOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (CommandName(command) != "UpdateValues") return;
  const IUIListPtr list = GetEditedList(target);
  if (!list) return;
  UpdateItemsList(list);
  const Variant names(list->GetParamStr("ItemsList"));
  command->AddParam("ValuesMapping", names, 0);
  command->AddParam("DisplayValues", names, 0);
}

TShellExecuteOptionsItem::TShellExecuteOptionsItem() {
  FTypeName = "SHELLEXECUTEOPTIONSITEM";
  AddParam("filename", Variant(std::string()), kStored);
  AddParam("path", Variant(std::string()), kStored);
  AddParam("params", Variant(std::string()), kStored);
  AddParam("show_command", Variant(1), kStored);
  AddParam("verb", Variant(std::string("open")), kStored);
}

// ---- ordered items ----

TOrderedItem::TOrderedItem() {
  AddParam("item_index", Variant(0), kStored);
}

void TOrderedItem::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElement::Init(owner);
  if (!IsInitialized()) return;
  if (const IBOMObjectPtr reader = FindObject("readers/Caption"))
    reader->SetParam("SourceParam", Variant(GetCaptionSourceParam()));
}

TWindowMenuOptionsItem::TWindowMenuOptionsItem() {
  FTypeName = "WINDOWMENUOPTIONSITEM";
  AddParam("Caption", Variant(std::string()), 0);
  AddParam("IconValue", Variant(std::string()), 0);
  const IBOMObjectPtr readers = CreateSubObject("readers", "readers");
  if (auto persist = Supports<IBOMPersistObject>(readers)) persist->SetPersistable(false);
  AddLanguageReader("Caption", readers);
}

std::string TWindowMenuOptionsItem::GetCaptionSourceParam() {
  return "Action_" + GetName() + "_Caption";
}

TOrderedItemsListOptions::TOrderedItemsListOptions() {
  AddParam("notify_on_save", Variant(true), 0);
}

void TOrderedItemsListOptions::InitContent() {
  if (!ContentEmpty()) {
    // Only the template's items carry "native_element": stored entries it does not define go.
    for (int i = ContentList()->GetCount() - 1; i >= 0; --i) {
      const IBOMObjectPtr item = ContentList()->GetItemAt(i);
      if (!item || !item->GetParamBool("native_element", false)) ContentList()->Delete(Variant(i));
    }
    // A selection by "item_index": the earlier of equal values stays first.
    const int n = ContentList()->GetCount();
    for (int i = 0; i + 1 < n; ++i) {
      int minimum = n;
      int found = -1;
      for (int e = i; e < n; ++e) {
        const IBOMObjectPtr item = ContentList()->GetItemAt(e);
        const int value = item ? item->GetParamInt("item_index", minimum) : minimum;
        if (value < minimum) {
          minimum = value;
          found = e;
        }
      }
      if (found >= 0 && found != i) ContentList()->MoveItem(ContentList()->GetItemAt(found).get(), i);
    }
  }
  TOptions::InitContent();
}

IUIListPtr TOrderedItemsListOptions::GetEditedList(const IUIElementPtr& target) {
  return ListOfTarget(target, GetContentType());
}

void TOrderedItemsListOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED || CommandName(command) != "SaveOptions") return;
  if (ContentEmpty()) return;
  for (int i = 0; i < ContentList()->GetCount(); ++i)
    if (const IBOMObjectPtr item = ContentList()->GetItemAt(i)) item->SetParam("item_index", Variant(i));
}

TWindowMenuOptions::TWindowMenuOptions() {
  FTypeName = "WINDOWMENUOPTIONS";
  FContentType = "WINDOWMENUOPTIONSITEM";
}

// ---- TCaptionButtonsOptions ----

TCaptionButtonsOptions::TCaptionButtonsOptions() {
  FTypeName = "CAPTIONBUTTONSOPTIONS";
  FContentType = "CAPTIONBUTTONSOPTIONSITEM";
  AddParam("skin_changed", Variant(false), 0);
}

std::string TCaptionButtonsOptions::SelectedSkin() const {
  return GetParamBool("use_default_skin", true) ? std::string() : GetParamStr("skin");
}

void TCaptionButtonsOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  // The center's start has this skin built already, or building on another thread: a second
  // build would only make the same pictures again.
  if (const auto& skins = ModelServices().SkinManager) skins->LoadSkinUnlessCurrent(SelectedSkin());
  UpdateButtonIcons();
  // The "Add" menu lists the actions by name, as the other lists do.
  SetTemplateValueLists(Self(), "CustomCaptionButtonsTemplates", "DisplayName", "Separator");
}

bool TCaptionButtonsOptions::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                               const Variant& newValue) {
  const bool answer = TOptions::VerifyParamChange(name, oldValue, object, newValue);
  if (!answer || FClamping || name != "menu_on_left_click_delay") return answer;
  const auto value = newValue.TryAsInt64();
  if (!value) return answer;
  const int64_t kept = std::clamp<int64_t>(*value, 100, 2000);
  if (kept == *value) return answer;
  // The kept value is stored in place of the proposed one.
  FClamping = true;
  try {
    SetParam(name, Variant(static_cast<int32_t>(kept)));
  } catch (...) {
    FClamping = false;
    throw;
  }
  FClamping = false;
  return false;
}

void TCaptionButtonsOptions::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  if (name == "skin") {
    // A skin inside the program folder is kept relative to it.
    const std::string folder = ProgramFolder();
    const std::string skin = GetParamStr("skin");
    if (!folder.empty()) {
      const size_t at = AsciiUpperCase(skin).find(AsciiUpperCase(folder));
      if (at != std::string::npos) FParams.SetValue("skin", Variant(skin.substr(0, at) + skin.substr(at + folder.size())));
    }
  }
  TOptions::ParamChanged(name, oldValue, newValue);
  if (name != "skin" && name != "use_default_skin" && name != "skin_changed") return;
  // Until the group is initialized its Init loads the skin: a whole skin build for each of these
  // params that the construction, the load or a copy of the template sets would be thrown away.
  if (!IsInitialized()) return;
  const auto& skins = ModelServices().SkinManager;
  const std::string selected = SelectedSkin();
  // A skin that is not there changes nothing.
  if (!skins || !skins->IsSkinAvailable(selected)) return;
  skins->LoadSkin(selected);
  UpdateButtonIcons();
  if (name == "skin_changed") FParams.SetValue("skin_changed", Variant(false));
  if (const IBOMObjectPtr ui = FindObject("/UI")) ui->Notify(7, 0, std::string());
}

namespace {

constexpr int kLastButtonRank = 100;

// The buttons that take part in ordering, by rank; the neighbour of the target in the direction.
IUIElementPtr OrderNeighbour(const IUIListPtr& list, const IUIElementPtr& target, int step) {
  if (!list || !target) return nullptr;
  const int rank = target->GetParamInt("item_index", kLastButtonRank);
  if (rank >= kLastButtonRank) return nullptr;
  IUIElementPtr best;
  int bestRank = 0;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    const IUIElementPtr item = list->GetItem(Variant(i));
    if (!item || item.get() == target.get()) continue;
    const int other = item->GetParamInt("item_index", kLastButtonRank);
    if (other >= kLastButtonRank || (step < 0 ? other >= rank : other <= rank)) continue;
    if (!best || (step < 0 ? other > bestRank : other < bestRank)) {
      best = item;
      bestRank = other;
    }
  }
  return best;
}

bool IsMoveCommand(const std::string& name) { return name == "MoveUpListItem" || name == "MoveDownListItem"; }

}  // namespace

IUIListPtr TCaptionButtonsOptions::GetEditedList(const IUIElementPtr& target) {
  return ListOfTarget(target, GetContentType());
}

void TCaptionButtonsOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = command ? CommandName(command) : std::string();
  if (!IsMoveCommand(name) || !target || target->GetTypeName() != GetContentType()) {
    TOptions::UpdateCommand(command, target);
    return;
  }
  command->SetEnabled(OrderNeighbour(GetEditedList(target), target, name == "MoveUpListItem" ? -1 : 1) != nullptr);
  command->SetResult(UI_RESULT_HANDLED);
}

void TCaptionButtonsOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = command ? CommandName(command) : std::string();
  if (!IsMoveCommand(name) || !target || target->GetTypeName() != GetContentType() ||
      command->GetResult() != UI_RESULT_NOT_HANDLED) {
    TOptions::HandleCommand(command, target);
    return;
  }
  command->SetResult(UI_RESULT_HANDLED);
  // The ranks are exchanged rather than the list's entries moved: the list shows and stores the
  // buttons by rank, and in a settings window's copy a move would only be replayed at commit.
  if (const IUIElementPtr partner = OrderNeighbour(GetEditedList(target), target, name == "MoveUpListItem" ? -1 : 1)) {
    const Variant mine = target->GetParam("item_index"), theirs = partner->GetParam("item_index");
    target->SetParam("item_index", theirs);
    partner->SetParam("item_index", mine);
  }
}

void TCaptionButtonsOptions::UpdateButtonIcons() {
  const auto& skins = ModelServices().SkinManager;
  if (!skins) return;
  // Only the user interface's groups have previews; the image names would wait for a skin being
  // built on another thread.
  const auto names = GetParamNames(0, 0);
  constexpr std::string_view kPreview = "IconValue_";
  if (std::none_of(names.begin(), names.end(), [&](const std::string& n) {
        return n.size() > kPreview.size() && SameTextAscii(std::string_view(n).substr(0, kPreview.size()), kPreview);
      }))
    return;
  for (const std::string& image : skins->ImageNames()) {
    const std::string param = "IconValue_" + image;
    if (!ParamExists(param)) continue;
    const std::string source = skins->ButtonIconSource(image);
    if (!source.empty()) SetParam(param, Variant(source));
  }
}
