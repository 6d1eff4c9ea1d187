// The element "ML": the program's language texts as params of an element, so that readers bind
// captions to "/ML" and a text name. It lists the installed languages, holds the current one and
// switches the program's language when "CurrentLanguage" changes, bracketing the refresh with
// notification code 1 to "/UI".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "uicore/BOM_UI_Objects.h"

class TUIMultiLanguages : public TUIElement {
 public:
  TUIMultiLanguages();

  void InitSubObjects() override;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  using TBOMObject::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  // A language is taken only when it is installed (or the built-in one) and loads.
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

  // "id=Name - Native;..." in the order of the language list.
  static std::string BuildLanguagesList();
};

// Reads the user's "Language" value under the product key (HKEY_CURRENT_USER); no value when it is
// missing. The native build has no registry: tests install a reader of their own; null restores
// the default.
using TUILanguageSettingReader = std::function<std::optional<std::string>()>;
void SetUILanguageSettingReader(TUILanguageSettingReader reader);

// Registers "ML" (once per process).
void RegisterUIMultiLanguagesClasses();
