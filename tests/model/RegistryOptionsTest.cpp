// Registry-backed options over the in-memory registry of the portable services: value kinds, long
// texts in redirection files, wrongly typed values and system parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "model/uModelServices.h"
#include "model/uRegistryOptions.h"
#ifdef _WIN32
#include "model/uModelWinServices.h"
#endif
#include "tests/model/RuleModelFixture.h"

namespace {

using mtest::RuleModel;

// A key of the test's own: under Wine the registry is shared with the other test programs.
constexpr char kKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Tests\\RegistryOptions";

class RegistryOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The real registry, system parameters aside.
    InstallWindowsModelServices(false);
#endif
    ModelServices().SystemParameterRead = [this](uint32_t action, int32_t& value) {
      auto it = FSpi.find(action);
      if (it == FSpi.end()) return false;
      value = it->second;
      return true;
    };
  }
  // Loads one item of that kind (and name) under "/Options/Registry".
  IBOMObjectPtr LoadItem(const std::string& name, const std::string& kind, const std::string& extra = "") {
    FModel.Load(R"(<App><Options name="Options" type="Options"><content>
      <Options name="Registry" type="REGISTRYOPTIONS"><content>
        <object name=")" + name + R"(" type="REGISTRYOPTIONSITEM" RegKey=")" + kKey + R"(" ParamType=")" + kind +
                "\" " + extra + R"(/>
      </content></Options></content></Options></App>)");
    return FModel.App->FindObject("Options/Registry/" + name);
  }
  static void Put(const std::string& name, TRegistryValue value) {
    ModelServices().RegistryWrite(false, kKey, name, value);
  }
  static TRegistryValue Get(const std::string& name) {
    TRegistryValue value;
    ModelServices().RegistryRead(false, kKey, name, value);
    return value;
  }
  std::filesystem::path Redirection(const std::string& name) { return FModel.Folder.Path() / "RegistryRedirection" / (name + ".ini"); }

  RuleModel FModel;
  std::map<uint32_t, int32_t> FSpi;
};

TEST_F(RegistryOptionsTest, EveryKindRoundTrips) {
  struct Case {
    const char* Kind;
    Variant Value;
  } cases[] = {{"Bool", Variant(true)},      {"Integer", Variant(-7)},        {"Float", Variant(2.5)},
               {"DateTime", Variant(45000.25)}, {"Currency", Variant(12.3456)}, {"String", Variant("de")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string name = std::string("Item") + c.Kind;
    auto item = std::dynamic_pointer_cast<TRegistryOptionsItem>(LoadItem(name, c.Kind));
    ASSERT_TRUE(item);
    item->SetParam("ParamValue", c.Value);
    item->WriteToRegistry();
    item->SetParam("ParamValue", Variant("0"));
    item->ReadFromRegistry();
    EXPECT_EQ(item->GetParam("ParamValue", Variant()).ToStringDef(), c.Value.ToStringDef());
  }
}

TEST_F(RegistryOptionsTest, LongTextsGoToTheirOwnFileAndComeBack) {
  auto item = std::dynamic_pointer_cast<TRegistryOptionsItem>(LoadItem("column_widths", "String"));
  item->SetParam("ParamValue", Variant(std::string(2048, 'a')));
  item->WriteToRegistry();
  EXPECT_EQ(Get("column_widths").Text, std::string(2048, 'a'));
  EXPECT_FALSE(std::filesystem::exists(Redirection("column_widths")));

  item->SetParam("ParamValue", Variant(std::string(2049, 'b') + "\nsecond line"));
  item->WriteToRegistry();
  EXPECT_EQ(Get("column_widths").Text, "@RegistryRedirection\\column_widths.ini");
  ASSERT_TRUE(std::filesystem::exists(Redirection("column_widths")));
  item->ReadFromRegistry();
  EXPECT_EQ(item->GetParamStr("ParamValue"), std::string(2049, 'b'));

  // A short text replaces the reference and removes the file; an emptied text is written too.
  item->SetParam("ParamValue", Variant("short"));
  item->WriteToRegistry();
  EXPECT_EQ(Get("column_widths").Text, "short");
  EXPECT_FALSE(std::filesystem::exists(Redirection("column_widths")));
  item->SetParam("ParamValue", Variant(std::string()));
  item->WriteToRegistry();
  EXPECT_EQ(Get("column_widths").Kind, TRegistryValue::String);
  EXPECT_EQ(Get("column_widths").Text, "");
}

TEST_F(RegistryOptionsTest, RedirectionStaysInsideItsFolder) {
  // An item name that could leave the folder gets no file and its value stays as it was.
  EXPECT_EQ(RedirectionFileOf("..\\evil"), "");
  EXPECT_EQ(RedirectionFileOf("a/b"), "");
  EXPECT_EQ(RedirectionFileOf("C:x"), "");
  EXPECT_EQ(RedirectionFileOf("Language"), "RegistryRedirection\\Language.ini");

  // A reference to any other file reads as the text itself.
  std::filesystem::create_directories(Redirection("x").parent_path());
  { std::ofstream(FModel.Folder.Path() / "secret.ini") << "secret\n"; }
  TRegistryValue planted;
  planted.Kind = TRegistryValue::String;
  planted.Text = "@secret.ini";
  Put("Language", planted);
  auto item = LoadItem("Language", "String");
  EXPECT_EQ(item->GetParamStr("ParamValue"), "@secret.ini");
  // A reference to the item's own file that was deleted also reads as the text itself.
  planted.Text = "@RegistryRedirection\\Language.ini";
  Put("Language", planted);
  item = LoadItem("Language", "String");
  EXPECT_EQ(item->GetParamStr("ParamValue"), "@RegistryRedirection\\Language.ini");
}

TEST_F(RegistryOptionsTest, AValueOfAnotherDataKindIsLeft) {
  TRegistryValue text;
  text.Kind = TRegistryValue::String;
  text.Text = "1";
  Put("TrayIcon", text);
  auto item = LoadItem("TrayIcon", "Bool", "ParamValue=\"0\"");
  EXPECT_EQ(item->GetParamStr("ParamValue"), "0");
}

TEST_F(RegistryOptionsTest, SystemParametersCombineTheirReadsAndKeepTheValueOnAFailedRead) {
  auto load = [this](const std::string& reads, const std::string& writes) {
    FModel.Load(R"(<App><Options name="Options" type="Options"><content>
      <Options name="Registry" type="REGISTRYOPTIONS"><content>
        <object name="Spi" type="SPIOPTIONS" SPIReadAction=")" + reads + "\" SPIWriteAction=\"" + writes +
                R"(" ParamType="Integer" ParamValue="-1"/>
      </content></Options></content></Options></App>)");
    return FModel.App->FindObject("Options/Registry/Spi");
  };
  FSpi = {{104, 3}};
  EXPECT_EQ(load("104", "105")->GetParamStr("ParamValue"), "3");
  FSpi = {{130, 1}, {140, 1}, {142, 0}, {144, 1}};
  EXPECT_EQ(load("130,140,142,144", "141,143,145")->GetParamStr("ParamValue"), "0");
  // The read of 144 fails (as some do under emulation): the item keeps its value.
  FSpi = {{130, 1}, {140, 1}, {142, 1}};
  EXPECT_EQ(load("130,140,142,144", "141,143,145")->GetParamStr("ParamValue"), "-1");
  // Without a write list the item never initializes.
  FSpi = {{104, 3}};
  auto item = load("104", "0");
  EXPECT_FALSE(item && item->IsInitialized());
}

}  // namespace

#ifdef _WIN32
namespace {

TEST_F(RegistryOptionsTest, TheWheelSpeedComesFromTheSystem) {
  InstallWindowsModelServices(false);
  UINT lines = 0;
  ASSERT_TRUE(::SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  FModel.Load(R"(<App><Options name="Options" type="Options"><content>
      <Options name="Registry" type="REGISTRYOPTIONS"><content>
        <object name="SystemWheelSpeed" type="SPIOPTIONS" SPIReadAction="104" SPIWriteAction="105"
                ParamType="Integer" ParamValue="-7"/>
      </content></Options></content></Options></App>)");
  EXPECT_EQ(FModel.App->FindObject("Options/Registry/SystemWheelSpeed")->GetParamInt("ParamValue", 0),
            static_cast<int>(lines));
  EXPECT_EQ(lines, 3u);  // the system's default
}

}  // namespace
#endif
