// The two programs register their classes in different orders and both run the configuration
// upgrade afterwards, which registers the UI framework again. The class registry is process-wide,
// so each order runs in a test program of its own: ZQ_CENTER_ORDER picks the center's.
#include <gtest/gtest.h>

#include "uicore/BOM_UI_Interfaces.h"
#include "objectmodel/MultiLanguages.h"
#include "modelbase/uConverterRules.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/XMLStorage.h"
#include "tests/objectmodel/ModelStandIns.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace {

IBOMObjectPtr LoadObject(const std::string& type, const std::string& path) {
  IBOMObjectPtr object = CreateBOMObject(type, type);
  const PHierStorage storage = LoadStorageFromFile(path);
  if (object && storage) Supports<IPersistObject>(object)->Load(storage);
  return object;
}

IBOMObjectPtr LoadOldConfiguration() {
  IBOMObjectPtr document = CreateBOMObject("BOMOBJECT", "");
  document->GetSubObjects()->Add(
      LoadObject("BL", omtest::SourcePath("tests/objectmodel/fixtures/old_WindowRules.ini")));
  document->GetSubObjects()->Add(
      LoadObject("Options", omtest::SourcePath("tests/objectmodel/fixtures/old_options.ini")));
  return document;
}

std::string Version(const IBOMObjectPtr& document, const std::string& path) {
  const IBOMObjectPtr object = document->FindObject(path);
  return object ? object->GetParam("version", Variant(std::string())).ToStringDef() : "<no object>";
}

// The program's own start-up registrations, in its order.
void RegisterAsTheProgramDoes() {
#if ZQ_CENTER_ORDER
  // The center's model objects are plain model objects, registered before anything else.
  TBOMObject::SetCenterBuild(true);
  RegisterBOMObjectClasses();
  RegisterCenterUIElementClass();
  omtest::RegisterModelStandIns();  // registers the UI framework as well
#else
  omtest::RegisterModelStandIns();
  // Start-up code both programs share may ask for the center's element class too.
  RegisterCenterUIElementClass();
#endif
}

TEST(RegistrationOrder, ProgramRegistrationThenUpgradeTwice) {
  ASSERT_NO_THROW(RegisterAsTheProgramDoes());
  SetLanguageVariable("appname", "Zelquar");
  SetConfigUpgradeRulesFile(omtest::SourcePath("data/iniresource/ConfigUpgrade.ini"));

  // Twice: the second upgrade loads the rules anew and registers everything once more.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const IBOMObjectPtr document = LoadOldConfiguration();
    ASSERT_NO_THROW(UpgradeConfiguration(document));
    EXPECT_EQ(Version(document, "BL"), "8.15.1");
    EXPECT_EQ(Version(document, "Options"), "8.15.1");
  }

  // "bomuielement" stays the class the program registered first.
  const IBOMObjectPtr element = CreateBOMObject("bomuielement", "element");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(Supports<IUIElement>(element) != nullptr, !ZQ_CENTER_ORDER);
  SetConfigUpgradeRulesFile(std::string());
}

}  // namespace
