// The icons that image-source texts name ("\type=icoresource\value=NAME") in the programs that load
// them: each is in the program's own resources, at both sizes, shows a picture (or, for the icon
// that means "no icon of its own", nothing at all), and no name in the shipped data or the code is
// left without one.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

struct TNamedIcon {
  const char* Program;
  const char* Name;
  bool Empty;  // transparent all over, but present
};

// Who loads what: the center its tray menu and the icon-changing actions' default icon, the
// configuration program its navigation, rule and exclusion rows, check-box pictures and the
// center commands' buttons.
const TNamedIcon kNamedIcons[] = {
    {"ZelquarCenter.exe", "ActionsStop", false},     {"ZelquarCenter.exe", "ActionsStart", false},
    {"ZelquarCenter.exe", "ActionsUnload", false},   {"ZelquarCenter.exe", "ActionsOptions", false},
    {"ZelquarCenter.exe", "HelpHelp", false},        {"ZelquarCenter.exe", "MainIcon", false},
    {"ZelquarCenter.exe", "EmptyIcon", true},        {"ZelquarConfig.exe", "RulesWindow", false},
    {"ZelquarConfig.exe", "OptionsWindow", false},   {"ZelquarConfig.exe", "MonitorsWindow", false},
    {"ZelquarConfig.exe", "StateUnChecked", false},  {"ZelquarConfig.exe", "StateChecked", false},
    {"ZelquarConfig.exe", "StateGrayed", false},     {"ZelquarConfig.exe", "ActionsUnload", false},
    {"ZelquarConfig.exe", "ActionsLaunch", false},   {"ZelquarConfig.exe", "ActionsStart", false},
    {"ZelquarConfig.exe", "ActionsStop", false},     {"ZelquarConfig.exe", "ActionsSave", false},
    {"ZelquarConfig.exe", "ActionsOptions", false},  {"ZelquarConfig.exe", "ListAdd", false},
    {"ZelquarConfig.exe", "ListDelete", false},      {"ZelquarConfig.exe", "ListCopy", false},
    {"ZelquarConfig.exe", "ListCopySettings", false}, {"ZelquarConfig.exe", "ListDetails", false},
};

class TProgramImage {
 public:
  explicit TProgramImage(const std::string& program)
      : FModule(::LoadLibraryExA((zqtest::ThisProgramFolder() + program).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~TProgramImage() {
    if (FModule) ::FreeLibrary(FModule);
  }
  TProgramImage(const TProgramImage&) = delete;
  TProgramImage& operator=(const TProgramImage&) = delete;
  HMODULE Module() const { return FModule; }

 private:
  HMODULE FModule;
};

int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return 0;
  BITMAP bitmap{};
  ::GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

// The icon drawn on a plain ground, pixel by pixel.
std::vector<COLORREF> DrawnOn(HICON icon, int size, COLORREF ground) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, size, size};
  HBRUSH brush = ::CreateSolidBrush(ground);
  ::FillRect(dc, &all, brush);
  ::DeleteObject(brush);
  ::DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) pixels.push_back(::GetPixel(dc, x, y));
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  return pixels;
}

int Changed(const std::vector<COLORREF>& pixels, COLORREF ground) {
  int changed = 0;
  for (COLORREF pixel : pixels) changed += pixel != ground;
  return changed;
}

// Each name at the two sizes of its pictures and at its own size (how the image sources load it:
// menus and list rows take it as it comes, so the small picture must come first). A picture is
// drawn on white and on black: a visible one changes pixels on at least one of them. Pictures of
// one size in one program must differ: icons whose images took the same numbers show one picture.
TEST(ProgramIcons, EveryNamedIconLoadsFromTheProgramThatUsesItAndShowsItsPicture) {
  std::map<std::string, std::unique_ptr<TProgramImage>> programs;
  std::map<std::pair<std::string, int>, std::map<std::string, std::vector<COLORREF>>> seen;  // program, size
  for (const TNamedIcon& row : kNamedIcons) {
    auto& image = programs[row.Program];
    if (!image) image = std::make_unique<TProgramImage>(row.Program);
    ASSERT_NE(image->Module(), nullptr) << row.Program;
    const HMODULE module = image->Module();
    for (int size : {16, 32}) {
      SCOPED_TRACE(std::string(row.Program) + ": " + row.Name + " at " + std::to_string(size));
      HICON icon = static_cast<HICON>(::LoadImageA(module, row.Name, IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(IconWidth(icon), size);
      const std::vector<COLORREF> onWhite = DrawnOn(icon, size, RGB(255, 255, 255));
      const int painted = Changed(onWhite, RGB(255, 255, 255)) + Changed(DrawnOn(icon, size, RGB(0, 0, 0)), RGB(0, 0, 0));
      if (row.Empty) {
        EXPECT_EQ(painted, 0) << "the empty icon shows nothing";
      } else {
        EXPECT_GT(painted, size * size / 4);
        seen[{row.Program, size}][row.Name] = onWhite;
      }
      ::DestroyIcon(icon);
    }
    if (std::string(row.Name) != "MainIcon") {
      HICON own = static_cast<HICON>(::LoadImageA(module, row.Name, IMAGE_ICON, 0, 0, 0));
      ASSERT_NE(own, nullptr) << row.Name;
      EXPECT_EQ(IconWidth(own), 16) << row.Program << ": " << row.Name << " at its own size";
      ::DestroyIcon(own);
    }
  }
  for (const auto& [key, pictures] : seen)
    for (auto a = pictures.begin(); a != pictures.end(); ++a)
      for (auto b = std::next(a); b != pictures.end(); ++b)
        EXPECT_NE(a->second, b->second) << key.first << ": " << a->first << " and " << b->first << " at "
                                        << key.second;
}

// Every name the shipped data or the programs' code give as an icon resource is one the table
// above checks.
TEST(ProgramIcons, EveryNameTheDataAndTheCodeGiveIsChecked) {
  std::set<std::string> checked;
  for (const TNamedIcon& row : kNamedIcons) checked.insert(row.Name);
  // "icoresource\value=NAME" in the data, "icoresource\\value=NAME" in a C++ string.
  const std::regex named(R"(icoresource\\{1,2}value=([A-Za-z0-9_]+))");
  namespace fs = std::filesystem;
  const fs::path root(ZQ_SOURCE_DIR);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root / "data" / "iniresource")) files.push_back(entry.path());
  for (const char* folder : {"center", "config", "hook", "host64", "model", "objectmodel", "skins", "support"})
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
      if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") files.push_back(entry.path());
  std::set<std::string> found;
  for (const fs::path& file : files) {
    const std::string text = zqtest::ReadWholeFile(file);
    for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
      found.insert((*it)[1]);
      EXPECT_TRUE(checked.count((*it)[1])) << (*it)[1] << " in " << file.string();
    }
  }
  // The scan itself: the rule rows' icon is named in both the data and the model.
  EXPECT_TRUE(found.count("RulesWindow"));
  EXPECT_TRUE(found.count("EmptyIcon"));
}

}  // namespace
