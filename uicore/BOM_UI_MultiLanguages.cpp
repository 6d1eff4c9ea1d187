#include "uicore/BOM_UI_MultiLanguages.h"

#include <mutex>

#include "objectmodel/MultiLanguages.h"
#include "support/Routines.h"

#ifdef _WIN32
#include <windows.h>

#include "support/RegistryRoutines.h"
#endif

namespace {

constexpr char kBuiltInLanguage[] = "en";

TUILanguageSettingReader& SettingReader() {
  static TUILanguageSettingReader reader;
  return reader;
}

std::optional<std::string> ReadLanguageSetting() {
  if (const auto& reader = SettingReader()) return reader();
#ifdef _WIN32
  std::string value;
  if (RegistryReadString(HKEY_CURRENT_USER, "SOFTWARE\\Velmora Tools\\Zelquar", "Language", value))
    return value;
#endif
  return std::nullopt;
}

}  // namespace

void SetUILanguageSettingReader(TUILanguageSettingReader reader) {
  SettingReader() = std::move(reader);
}

TUIMultiLanguages::TUIMultiLanguages() {
  FTypeName = "ML";
  FElementName = "ML";
  FName = "ML";
  FParams.SetValue("name", Variant(std::string("ML")));
  FParams.Add("LanguagesList", Variant(BuildLanguagesList()), 0);
  // Set directly: the construction must not load a language.
  FParams.Add("CurrentLanguage", Variant(std::string(kBuiltInLanguage)), 0);
  auto readers = GetSubObjects()->GetItemByName("readers");
  if (!readers) readers = CreateSubObject("readers", "readers");
  if (auto owner = std::dynamic_pointer_cast<TBOMObject>(readers)) {
    if (auto reader = CreateBOMObject("reader", "CurrentLanguage")) {
      reader->SetParam("SourceObject", Variant("/Options/Registry/Language"));
      reader->SetParam("SourceParam", Variant("ParamValue"));
      reader->SetParam("TargetParam", Variant("CurrentLanguage"));
      owner->AddContentItem(reader);
    }
  }
}

std::string TUIMultiLanguages::BuildLanguagesList() {
  const TLanguages& languages = GetLanguages();
  // The built-in English texts are always there to choose, with or without a file of their own.
  std::string list;
  if (!languages.GetItems(Variant(std::string(kBuiltInLanguage)))) list = std::string(kBuiltInLanguage) + "=English";
  for (int i = 0; i < languages.GetCount(); ++i) {
    const TLanguage* language = languages.GetItems(Variant(i));
    if (!language) continue;
    if (!list.empty()) list += ";";
    list += language->GetId() + "=" + language->GetDisplayName();
  }
  return list;
}

void TUIMultiLanguages::InitSubObjects() {
  // The registry value goes first, so that the options reader, which may fire as soon as it is
  // initialized, has the last word.
  if (FInitialized)
    if (const auto setting = ReadLanguageSetting()) SetParam("CurrentLanguage", Variant(*setting));
  TUIElement::InitSubObjects();
}

bool TUIMultiLanguages::ParamExists(std::string_view name) const {
  return FParams.HasParam(name) || LanguageStringExists(name);
}

bool TUIMultiLanguages::FindParam(std::string_view name, Variant& value) const {
  if (FParams.HasParam(name)) return TUIElement::FindParam(name, value);
  value = Variant(GetLanguageString(name, value.ToStringDef()));
  return true;
}

Variant TUIMultiLanguages::GetParam(std::string_view name, const Variant& def) const {
  Variant value = def;
  FindParam(name, value);
  return value;
}

bool TUIMultiLanguages::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                          const Variant& newValue) {
  if (name != "CurrentLanguage") return TUIElement::VerifyParamChange(name, oldValue, object, newValue);
  // Only a listed language (or the built-in one) is tried: the value may come from the registry,
  // and a name that is not listed must not lead the loader to a file elsewhere.
  const std::string id = newValue.ToStringDef();
  const bool listed = SameTextAscii(id, kBuiltInLanguage) || GetLanguages().GetItems(Variant(id)) != nullptr;
  return listed && LoadLanguage(id);
}

void TUIMultiLanguages::ParamChanged(std::string_view name, const Variant& oldValue,
                                     const Variant& newValue) {
  if (name != "CurrentLanguage") return;
  auto ui = FindObject("/UI");
  if (ui) ui->Notify(1, 1, std::string());
  TUIElement::ParamChanged("", Variant(), Variant());
  if (ui) ui->Notify(1, 0, std::string());
  (void)oldValue;
  (void)newValue;
}

void RegisterUIMultiLanguagesClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUIMultiLanguages>("ML"); });
}
