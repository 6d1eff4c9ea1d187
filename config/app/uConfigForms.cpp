#include "config/app/uConfigForms.h"

#include <memory>
#include <mutex>

#include "center/services/UpdateCheck.h"
#include "center/services/uAboutDialog.h"
#include "config/app/uMailForms.h"
#include "config/app/uRegexpTestForm.h"
#include "config/app/uSelectWindowFromListForm.h"
#include "config/forms/Forms.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "config/windows/BOM_UI_GeometryCommands.h"
#include "config/windows/UICommonDialogs.h"
#include "config/windows/UIFormClasses.h"
#include "model/IconReferences.h"
#include "model/uModelServices.h"
#include "model/uModelWinServices.h"

namespace {

IBOMObjectPtr ObjectOf(const IUIElementPtr& element) { return std::dynamic_pointer_cast<IBOMObject>(element); }

HWND ActiveFormWindow() {
  TForm* form = Screen().ActiveForm();
  return form && form->HandleAllocated() ? form->Handle() : ::GetActiveWindow();
}

bool RunWindowList(void* owner, const IUIElementPtr& target, TUIWindowListResultHandler onResult) {
  auto form = std::make_unique<TSelectWindowFromListForm>(static_cast<HWND>(owner), target);
  TSelectWindowFromListForm& ref = *form;
  Application().AdoptForm(std::move(form));
  try {
    ref.OnModalResult = [onResult](TBaseModalForm& closed, TModalResult result) {
      if (!onResult) return;
      Variant record;
      HWND selected = static_cast<TSelectWindowFromListForm&>(closed).SelectedWindow();
      if (result == mrOk && selected && ::IsWindow(selected))
        record = Variant(std::make_shared<TWindowInfoObject>(ModelWindowInfoOf(selected)));
      onResult(static_cast<int>(result), record);
    };
    ref.Execute();
    return true;
  } catch (const std::exception&) {
    ref.OnModalResult = nullptr;
    Application().FreeForm(ref);
    return false;
  }
}

}  // namespace

void TCheckForUpdatesDialog::ShowDialog(HWND, const IUIElementPtr& element) {
  // The element is the page's address field: the check asks the address the user sees there,
  // typed and not yet saved or not.
  const std::string shown = element ? element->GetParamStr("Caption") : std::string();
  StartUpdateCheck(false, ActiveFormWindow(), ObjectOf(element), nullptr, shown);
}

void RegisterConfigForms() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIFormCommandClasses();
    RegisterUIResourceBasedDialog("TAboutDialog", [](void* owner, const IUIElementPtr& element) {
      ShowAboutDialog(static_cast<HWND>(owner), ObjectOf(element));
    });
    RegisterUIResourceBasedDialog("TCheckForUpdatesDialog", [](void* owner, const IUIElementPtr& element) {
      TCheckForUpdatesDialog::ShowDialog(static_cast<HWND>(owner), element);
    });
    SetUIWindowListForm(RunWindowList);
    RegisterUICommandFormClass<TRegexpTestForm>("TRegexpTestForm");
    RegisterUICommandFormClass<TEmailNotificationsForm>("TEmailNotificationsForm");
    RegisterUICommandFormClass<TTellAFriendForm>("TTellAFriendForm");
    RegisterUIGeometryCommandClasses();
    SetUIWindowRecordReader([](const Variant& value) -> HWND {
      auto record = value.IsInterface() ? value.AsIntf<TWindowInfoObject>() : nullptr;
      return record ? reinterpret_cast<HWND>(record->Info.Wnd) : nullptr;
    });
    InstallUICommonDialogs();
    SetUIIconReferenceParser([](const std::string& text, std::string& file, int32_t& index) {
      int parsed = 0;
      if (!ParseIconReference(text, file, parsed)) return false;
      index = parsed;
      return true;
    });
  });
}
