// Where skins are found and the image table a skin chain builds.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "skins/SkinTable.h"

using namespace skins;

namespace {

TEST(SkinTable, ResolveSkinPathCandidates) {
  struct Case {
    const char* what;
    std::string name;
    bool active;
    std::string style, color;
    int major, minor;
    std::set<std::string> packages;
    std::string expected;
  };
  const Case cases[] = {
      {"Windows 10 Aero", "", true, "Aero", "NormalColor", 10, 0, {"res:Aero_NormalColor_100", "res:Aero_NormalColor"},
       "res:Aero_NormalColor_100"},
      {"8.1 falls to 62", "", true, "Aero", "NormalColor", 6, 3, {"res:Aero_NormalColor_62", "res:Aero_NormalColor"},
       "res:Aero_NormalColor_62"},
      {"7 takes the colour only", "", true, "Aero", "NormalColor", 6, 1, {"res:Aero_NormalColor"}, "res:Aero_NormalColor"},
      {"the plain style name first", "", true, "Luna", "NormalColor", 5, 1, {"res:Luna", "res:Luna_NormalColor"}, "res:Luna"},
      {"cleaned style name", "", true, "My (Style) - x", "Blue", 10, 0, {"res:My_Style_x_Blue"}, "res:My_Style_x_Blue"},
      {"user skin folder", "", true, "Aero", "NormalColor", 10, 0, {"C:\\Zq\\skins\\Aero_NormalColor"},
       "C:\\Zq\\skins\\Aero_NormalColor"},
      {"no style", "", false, "", "", 10, 0, {"res:Aero_NormalColor"}, "res:DefaultSkin"},
      {"nothing found", "", true, "Unknown", "Red", 10, 0, {}, "res:DefaultSkin"},
      {"named package", "Mine.zip", true, "Aero", "NormalColor", 10, 0, {"C:\\Zq\\Mine.zip"}, "C:\\Zq\\Mine.zip"},
      {"named resource", "Office2007_Blue", true, "Aero", "NormalColor", 10, 0, {"res:Office2007_Blue"},
       "res:Office2007_Blue"},
      {"named, in skins folder", "Mine", false, "", "", 10, 0, {"C:\\Zq\\skins\\Mine"}, "C:\\Zq\\skins\\Mine"},
      {"named, absolute", "D:\\x\\skin.xml", false, "", "", 10, 0, {"D:\\x\\skin.xml"}, "D:\\x\\skin.xml"},
      {"named, missing", "Gone", true, "Aero", "NormalColor", 10, 0, {}, "res:DefaultSkin"},
  };
  for (const Case& c : cases) {
    TSkinEnvironment env;
    env.StyleActive = c.active;
    env.StyleFile = c.style;
    env.ColorName = c.color;
    env.Major = c.major;
    env.Minor = c.minor;
    env.ProgramFolder = "C:\\Zq\\";
    env.IsSkinPackage = [&](const std::string& path) { return c.packages.count(path) > 0; };
    EXPECT_EQ(ResolveSkinPath(c.name, env), c.expected) << c.what;
  }
  TSkinEnvironment throwing;
  throwing.ProgramFolder = "C:\\Zq\\";
  throwing.IsSkinPackage = [](const std::string&) -> bool { throw std::runtime_error("broken"); };
  EXPECT_EQ(ResolveSkinPath("Any", throwing), "res:DefaultSkin");
}

std::string Skin(const std::string& body) { return "<skin>" + body + "</skin>"; }
std::string Buttons(const std::string& body) { return "<caption_buttons><buttons>" + body + "</buttons></caption_buttons>"; }

std::vector<std::string> Names(const TSkinTable& table) {
  std::vector<std::string> names;
  for (const auto& e : table.Entries()) names.push_back(e.Name + "=" + e.File + "/" + std::to_string(e.Margins));
  return names;
}

TEST(SkinTable, ChainRegistersInOrderWithDerivedBackgrounds) {
  std::map<std::string, std::string> skins{
      {"", Skin("<include>DefaultSkin</include>")},
      {"DefaultSkin", Skin("<option>desaturate_in_win10</option>" +
                           Buttons("<button name=\"Pin\">pin.bmp</button><button name=\"Pin_Small\">pin9.bmp</button>"
                                   "<button name=\"CaptionButtonBackground_Glow_DWM\" margins=\"0\">glow.bmp</button>"))},
      {"Aero", Skin("<include>DefaultSkin</include><option>USE_INVERTED_ICONS</option>" +
                    Buttons("<button name=\"CaptionButtonBackground_Hot\" margins=\"x\">hot.bmp</button>"
                            "<button name=\"CaptionButtonBackground_Down_DWM_Left\" margins=\"1\">dl.bmp</button>"
                            "<button name=\"CaptionButtonBackground_Glow_DWM\" margins=\"0\"/>"
                            "<button>no name</button><button name=\"Pin\">pin2.bmp</button>"))},
  };
  TSkinTable table([&](const std::string& name) -> std::optional<std::string> {
    auto it = skins.find(name);
    if (it == skins.end()) return std::nullopt;
    return it->second;
  }, false);
  table.LoadSkin("Aero");
  EXPECT_EQ(Names(table), (std::vector<std::string>{
                              "Pin_Small=pin9.bmp/2",
                              "CaptionButtonBackground_Hot=hot.bmp/2",
                              "CaptionButtonBackground_Hot_TIGHT=hot.bmp/2",
                              "CaptionButtonBackground_Hot_SMALL=hot.bmp/2",
                              "CaptionButtonBackground_Down_DWM_Left=dl.bmp/1",
                              "CaptionButtonBackground_Down_TIGHT_DWM_Left=dl.bmp/2",
                              "CaptionButtonBackground_Down_DWM_Left_SMALL=dl.bmp/1",
                              // An empty entry hides the inherited glow image in every form.
                              "CaptionButtonBackground_Glow_DWM=/0",
                              "CaptionButtonBackground_Glow_TIGHT_DWM=/2",
                              "CaptionButtonBackground_Glow_DWM_SMALL=/0",
                              "Pin=pin2.bmp/2",
                          }));
  // Options of the named skin count; the style skin's flags were reset before it.
  EXPECT_TRUE(table.UseInvertedIcons());
  EXPECT_TRUE(table.Desaturate());
  table.SetWindows10(false);
  table.LoadSkin("DefaultSkin");
  EXPECT_FALSE(table.Desaturate());
}

TEST(SkinTable, IncludeCyclesEnd) {
  std::map<std::string, std::string> skins{
      {"A", Skin("<include>B</include>" + Buttons("<button name=\"FromA\">a.bmp</button>"))},
      {"B", Skin("<include>a</include><include>B</include>" + Buttons("<button name=\"FromB\">b.bmp</button>"))},
  };
  int reads = 0;
  TSkinTable table([&](const std::string& name) -> std::optional<std::string> {
    ++reads;
    auto it = skins.find(name);
    return it == skins.end() ? std::nullopt : std::optional<std::string>(it->second);
  }, false);
  table.LoadSkin("A");
  EXPECT_EQ(Names(table), (std::vector<std::string>{"FromB=b.bmp/2", "FromA=a.bmp/2"}));
  EXPECT_EQ(reads, 3);  // the style skin, A, B
  // A skin included twice in a row (not a cycle) is read each time.
  skins["C"] = Skin("<include>B</include><include>B</include>");
  reads = 0;
  table.LoadSkin("C");
  EXPECT_EQ(reads, 1 + 1 + 2 * 2);
}

TEST(SkinTable, SystemBackgroundsOnlyWithStyles) {
  const std::string body = Skin(Buttons("<button name=\"CaptionButtonBackground_Hot\">-SYSTEM-</button>"
                                        "<button name=\"Pin\">-system-</button>"));
  auto reader = [&](const std::string& name) -> std::optional<std::string> {
    return name == "S" ? std::optional<std::string>(body) : std::nullopt;
  };
  TSkinTable styled(reader, true), classic(reader, false);
  styled.LoadSkin("S");
  classic.LoadSkin("S");
  EXPECT_TRUE(classic.Entries().empty());
  ASSERT_NE(styled.Find("captionbuttonbackground_hot"), nullptr);
  EXPECT_EQ(styled.Find("CaptionButtonBackground_Hot")->File, "-system-");
  EXPECT_EQ(styled.Find("CaptionButtonBackground_Hot_SMALL")->File, "-system-");
  EXPECT_EQ(styled.Find("Pin"), nullptr);
  EXPECT_EQ(styled.Entries().size(), 15u);  // five names at three sizes, two of them taken over
}

TEST(SkinTable, FittedSizesAndTightNames) {
  const TSizeI caption{20, 16}, small{12, 10};
  struct Case {
    std::string name;
    int margins;
    TSizeI expected;
  };
  const Case cases[] = {
      {"CaptionButtonBackground", 2, {20, 16}},
      {"CaptionButtonBackground", 0, {24, 20}},
      {"CaptionButtonBackground_Small", 2, {12, 10}},
      {"CaptionButtonBackground_Hot_DWM", 2, {24, 20}},
      {"CaptionButtonBackground_Hot_TIGHT", 1, {13, 18}},
      {"CaptionButtonBackground_Hot_TIGHT_DWM_Left", 2, {14, 20}},
      // Outside margins are clamped: sizes stay small and positive.
      {"CaptionButtonBackground", 1000000, {8, 5}},
      {"CaptionButtonBackground", -1000000, {40, 36}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitBackgroundSize(c.name, c.margins, caption, small, 14), c.expected) << c.name << " " << c.margins;
  EXPECT_EQ(TightName("CaptionButtonBackground_Hot"), "CaptionButtonBackground_Hot_TIGHT");
  EXPECT_EQ(TightName("CaptionButtonBackground_Down_DWM_Left"), "CaptionButtonBackground_Down_TIGHT_DWM_Left");
  EXPECT_EQ(TightName("CaptionButtonBackground_Small"), "");
  EXPECT_EQ(TightName("Pin"), "");
}

TEST(SkinTable, IconRecordIsFortyBytes) {
  const std::string record = SkinIconText(0x1234, 13, 12, 2, 0);
  ASSERT_EQ(record.size(), 40u);
  EXPECT_EQ(record.substr(0, 8), std::string("\x04\0\0\0\x34\x12\0\0", 8));
  EXPECT_EQ(record.substr(32, 8), std::string("\x04\0\0\0\0\0\0\0", 8));
}

TEST(SkinTable, BrokenDocumentsRegisterNothing) {
  for (const std::string& text : {std::string("<skin><caption"), std::string("< binary-xml >\0\0\0\0\x05", 20)})
    EXPECT_FALSE(ParseSkinDocument(text).has_value());
  auto doc = ParseSkinDocument(Skin(Buttons("<button name=\"A\" margins=\"7x\">a</button>")));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->Buttons.at(0).Margins, 2);
}

}  // namespace
