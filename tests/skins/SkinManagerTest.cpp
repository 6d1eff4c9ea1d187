// Skin chains loaded by the skin manager from in-memory packages, with pictures made by a
// recording fake: which images a chain ends up with, their sizes and conversions, the skin text
// the hook libraries read, and when old pictures are destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "skins/SkinManager.h"
#include "skins/SkinText.h"
#include "support/ResourceReader.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

using namespace skins;

namespace {

// Every picture is a number; the fake remembers what each one is and which are alive.
class TFakeImages : public ISkinImages {
 public:
  TSkinSystem Sys;
  bool HaveSystemBackgrounds = true;
  std::map<TIconHandle, std::string> What;
  std::set<TIconHandle> Alive;
  int DoubleDestroys = 0;

  TFakeImages() {
    Sys.Environment.ProgramFolder = "Z:\\nowhere\\";
    Sys.CaptionButton = {21, 17};
    Sys.SmallCaptionButton = {13, 11};
    Sys.SmallWidth = 17;
  }
  TIconHandle Make(const std::string& what) {
    const TIconHandle h = 0x1000 + What.size();
    What[h] = what;
    Alive.insert(h);
    return h;
  }
  TSkinSystem System() override { return Sys; }
  TLoadedImage LoadImage(TResourceReader* package, const std::string& file, const TSizeI* fitTo, bool whole) override {
    const std::string bytes = package ? package->ReadText(file) : "";
    if (bytes.empty()) return {};
    int w = 0, h = 0;
    if (sscanf(bytes.c_str(), "%dx%d", &w, &h) != 2) return {};
    if (fitTo) w = fitTo->cx, h = fitTo->cy;
    return {Make(package->Location() + ":" + file + (whole ? "/whole" : "")), w, h};
  }
  std::vector<TLoadedImage> SystemBackgrounds(const TSkinSystem& s) override {
    std::vector<TLoadedImage> out;
    if (!HaveSystemBackgrounds) return out;
    for (int i = 0; i < 15; ++i)
      out.push_back({Make("system" + std::to_string(i)), i < 5 ? s.CaptionButton.cx : 13, 17});
    return out;
  }
  TIconHandle Copy(TIconHandle icon) override { return Make("copy of " + What[icon]); }
  TIconHandle Invert(TIconHandle icon) override { return Make("inverse of " + What[icon]); }
  TIconHandle Desaturate(TIconHandle icon, int, int) override {
    const std::string& w = What[icon];
    return Make(w.rfind("silhouette of ", 0) == 0 ? w : "silhouette of " + w);
  }
  void Destroy(TIconHandle icon) override {
    if (!Alive.erase(icon)) ++DoubleDestroys;
  }
  // Pictures whose pixels are known: one value per picture, a 2x1 image.
  std::map<TIconHandle, uint32_t> Colour;
  std::vector<uint32_t> Pixels(TIconHandle icon, int& width, int& height) override {
    const auto it = Colour.find(icon);
    if (it == Colour.end()) return {};
    width = 2;
    height = 1;
    return {it->second, it->second};
  }
};

std::string Skin(const std::string& body) { return "<?xml version=\"1.0\"?><skin>" + body + "</skin>"; }
std::string Buttons(const std::string& body) { return "<caption_buttons><buttons>" + body + "</buttons></caption_buttons>"; }
std::string Button(const std::string& name, const std::string& file, const std::string& margins = "") {
  return "<button name=\"" + name + "\"" + (margins.empty() ? "" : " margins=\"" + margins + "\"") + ">" + file +
         "</button>";
}

struct TRecord {
  std::string Name;
  TSkinIconRecord Icon;
};

std::vector<TRecord> Records(const std::string& managerText, bool* desaturated = nullptr) {
  std::vector<TRecord> out;
  if (desaturated) *desaturated = false;
  for (const auto& [name, value] : ReadTextPairs(managerText)) {
    if (name == kSkinOptionsName) {
      if (desaturated) *desaturated = value == kDesaturatedIconsOption;
      continue;
    }
    EXPECT_EQ(value.size(), 40u) << name;
    auto record = ReadSkinIconRecord(value);
    EXPECT_TRUE(record) << name;
    if (record) out.push_back({name, *record});
  }
  return out;
}

const TRecord* FindRecord(const std::vector<TRecord>& records, const std::string& name) {
  for (const auto& r : records)
    if (r.Name == name) return &r;
  return nullptr;
}

class SkinManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeImages> FImages = std::make_shared<TFakeImages>();
  std::vector<std::unique_ptr<omtest::ResourceBlob>> FBlobs;
  void Package(const std::string& name, std::map<std::string, std::string> members) {
    FBlobs.push_back(std::make_unique<omtest::ResourceBlob>(name, members));
  }
  void AeroStyle() {
    FImages->Sys.StylesActive = true;
    FImages->Sys.Environment.StyleActive = true;
    FImages->Sys.Environment.StyleFile = "Aero";
    FImages->Sys.Environment.ColorName = "NormalColor";
    FImages->Sys.Environment.Major = 10;
    FImages->Sys.Environment.Minor = 0;
  }
  void SetUp() override {
    Package("DefaultSkin", {{"SKIN.XML", Skin("<option>desaturate_in_win10</option>" +
                                              Buttons(Button("GhostOn", "ghost.bmp") + Button("GhostOn_Small", "ghost9.bmp") +
                                                      Button("Pin", "pin.bmp")))},
                            {"ghost.bmp", "13x13"},
                            {"ghost9.bmp", "9x9"},
                            {"pin.bmp", "13x13"}});
    Package("Aero_NormalColor_100",
            {{"SKIN.XML", Skin("<include>DefaultSkin</include>" +
                               Buttons(Button("CaptionButtonBackground_Hot", "hot.bmp") +
                                       Button("CaptionButtonBackground_Down_DWM_Left", "dl.bmp", "1") +
                                       Button("CaptionButtonBackground_Glow_DWM", "", "0") +
                                       Button("CaptionButtonBackground_Inactive", "-system-")))},
             {"hot.bmp", "29x21"},
             {"dl.bmp", "29x21"}});
  }
};

TEST_F(SkinManagerTest, StyleSkinChainGivesFittedBackgroundsAndSilhouettes) {
  AeroStyle();
  TSkinManager manager(FImages);
  manager.LoadSkin("");
  bool desaturated = false;
  const auto records = Records(manager.GetSkinText(), &desaturated);
  EXPECT_TRUE(desaturated);
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.Name);
  // The style's own backgrounds first (normal, small, tight: those the skin replaced have gone),
  // then the chain in registration order, each background followed by its derived forms.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "CAPTIONBUTTONBACKGROUND", "CAPTIONBUTTONBACKGROUND_DOWN", "CAPTIONBUTTONBACKGROUND_INACTIVE_HOT",
                       "CAPTIONBUTTONBACKGROUND_SMALL", "CAPTIONBUTTONBACKGROUND_DOWN_SMALL",
                       "CAPTIONBUTTONBACKGROUND_INACTIVE_HOT_SMALL", "CAPTIONBUTTONBACKGROUND_TIGHT",
                       "CAPTIONBUTTONBACKGROUND_DOWN_TIGHT", "CAPTIONBUTTONBACKGROUND_INACTIVE_TIGHT",
                       "CAPTIONBUTTONBACKGROUND_INACTIVE_HOT_TIGHT", "GHOSTON", "GHOSTON_SMALL", "PIN",
                       "CAPTIONBUTTONBACKGROUND_HOT", "CAPTIONBUTTONBACKGROUND_HOT_TIGHT",
                       "CAPTIONBUTTONBACKGROUND_HOT_SMALL", "CAPTIONBUTTONBACKGROUND_DOWN_DWM_LEFT",
                       "CAPTIONBUTTONBACKGROUND_DOWN_TIGHT_DWM_LEFT", "CAPTIONBUTTONBACKGROUND_DOWN_DWM_LEFT_SMALL",
                       "CAPTIONBUTTONBACKGROUND_INACTIVE", "CAPTIONBUTTONBACKGROUND_INACTIVE_SMALL"}));

  struct Case {
    const char* name;
    int width, height, margins;
    const char* picture;
  };
  const Case cases[] = {
      // Backgrounds are fitted to the caption-button sizes of their form.
      {"CAPTIONBUTTONBACKGROUND_HOT", 21, 17, 2, "Aero_NormalColor_100:hot.bmp"},
      {"CAPTIONBUTTONBACKGROUND_HOT_SMALL", 13, 11, 2, "Aero_NormalColor_100:hot.bmp"},
      {"CAPTIONBUTTONBACKGROUND_HOT_TIGHT", 15, 17, 2, "Aero_NormalColor_100:hot.bmp"},
      {"CAPTIONBUTTONBACKGROUND_DOWN_DWM_LEFT", 27, 23, 1, "Aero_NormalColor_100:dl.bmp/whole"},
      {"CAPTIONBUTTONBACKGROUND_DOWN_TIGHT_DWM_LEFT", 17, 21, 2, "Aero_NormalColor_100:dl.bmp"},
      {"CAPTIONBUTTONBACKGROUND_DOWN_DWM_LEFT_SMALL", 19, 17, 1, "Aero_NormalColor_100:dl.bmp/whole"},
      {"CAPTIONBUTTONBACKGROUND_INACTIVE", 21, 17, 2, "copy of system3"},
      {"CAPTIONBUTTONBACKGROUND_INACTIVE_SMALL", 13, 17, 2, "copy of system8"},
      {"CAPTIONBUTTONBACKGROUND_INACTIVE_TIGHT", 13, 17, 2, "copy of system13"},
      // Glyphs keep their own size and become silhouettes; backgrounds are never converted.
      {"GHOSTON", 13, 13, 2, "silhouette of DefaultSkin:ghost.bmp"},
      {"GHOSTON_SMALL", 9, 9, 2, "silhouette of DefaultSkin:ghost9.bmp"},
  };
  for (const Case& c : cases) {
    const TRecord* r = FindRecord(records, c.name);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->Icon.Width, c.width) << c.name;
    EXPECT_EQ(r->Icon.Height, c.height) << c.name;
    EXPECT_EQ(r->Icon.Margins, c.margins) << c.name;
    EXPECT_EQ(FImages->What[r->Icon.Handle], c.picture) << c.name;
    EXPECT_EQ(r->Icon.Inverted, 0u) << c.name;
    EXPECT_TRUE(FImages->Alive.count(r->Icon.Handle)) << c.name;
  }
  // The empty entry hid the glow in every form.
  for (const auto& r : records) EXPECT_EQ(r.Name.find("GLOW"), std::string::npos) << r.Name;
  // What the manager hands out is what the text names.
  ASSERT_NE(manager.GetIcon("ghoston"), nullptr);
  EXPECT_EQ(manager.GetIcon("ghoston")->Handle(), FindRecord(records, "GHOSTON")->Icon.Handle);
  EXPECT_EQ(manager.GetIcon("CaptionButtonBackground_Glow_DWM"), nullptr);
}

TEST_F(SkinManagerTest, NamedSkinOverStyleSkinWithInvertedCopiesAndIncludeCycle) {
  // Windows 8 style: inverted copies of glyphs (of what the glyph shows), none for backgrounds.
  Package("Loop", {{"SKIN.XML", Skin("<include>Back</include><option>use_inverted_icons</option>" +
                                     Buttons(Button("Pin", "pin.bmp") + Button("CaptionButtonBackground", "bg.bmp")))},
                   {"pin.bmp", "11x11"},
                   {"bg.bmp", "8x8"}});
  Package("Back", {{"SKIN.XML", Skin("<include>loop</include>" + Buttons(Button("Back", "back.bmp")))},
                   {"back.bmp", "10x10"}});
  FImages->Sys.Windows10 = false;
  TSkinManager manager(FImages);
  manager.LoadSkin("Loop");  // Loop includes Back includes Loop: the inner Loop is skipped
  bool desaturated = true;
  const auto records = Records(manager.GetSkinText(), &desaturated);
  EXPECT_FALSE(desaturated);  // not before Windows 10
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"GHOSTON", "GHOSTON_SMALL", "BACK", "PIN", "CAPTIONBUTTONBACKGROUND",
                                             "CAPTIONBUTTONBACKGROUND_TIGHT", "CAPTIONBUTTONBACKGROUND_SMALL"}));
  const TRecord* pin = FindRecord(records, "PIN");
  EXPECT_EQ(FImages->What[pin->Icon.Handle], "Loop:pin.bmp");  // the named skin's picture wins
  EXPECT_EQ(FImages->What[pin->Icon.Inverted], "inverse of Loop:pin.bmp");
  EXPECT_EQ(FImages->What[FindRecord(records, "BACK")->Icon.Inverted], "inverse of Back:back.bmp");
  EXPECT_EQ(FindRecord(records, "CAPTIONBUTTONBACKGROUND")->Icon.Inverted, 0u);
  EXPECT_TRUE(manager.UseInvertedIcons());
}

TEST_F(SkinManagerTest, AWindows8SkinOnWindows10HasSilhouettesWithoutInvertedCopies) {
  // The Windows 8 skin inverts glyphs for its dark hot faces; on Windows 10 the classic skin it
  // includes makes every glyph of the chain a white silhouette, which the drawer tints per state:
  // an inverse of one would be a black mask that tints to nothing, so a silhouette has none (also
  // when it was inverted and desaturated in the same load). Before Windows 10 each keeps its
  // inverse.
  Package("Eight", {{"SKIN.XML", Skin("<include>DefaultSkin</include><option>use_inverted_icons</option>" +
                                      Buttons(Button("Pin", "pin8.bmp")))},
                    {"pin8.bmp", "12x12"}});
  Package("EightDesaturated", {{"SKIN.XML", Skin("<option>use_inverted_icons</option><option>desaturate_in_win10</option>" +
                                                 Buttons(Button("Pin", "pin8.bmp")))},
                               {"pin8.bmp", "12x12"}});
  struct Case {
    const char* skin;
    bool windows10;
    const char* ghost;  // the inverted copy of GHOSTON ("" for none)
    const char* pin;
  };
  const Case cases[] = {
      {"Eight", true, "", ""},
      {"Eight", false, "inverse of DefaultSkin:ghost.bmp", "inverse of Eight:pin8.bmp"},
      {"EightDesaturated", true, nullptr, ""},
      {"EightDesaturated", false, nullptr, "inverse of EightDesaturated:pin8.bmp"},
  };
  AeroStyle();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.skin) + (c.windows10 ? " on Windows 10" : " before Windows 10"));
    FImages->Sys.Windows10 = c.windows10;
    TSkinManager manager(FImages);
    manager.LoadSkin(c.skin);
    const auto records = Records(manager.GetSkinText());
    const auto inverse = [&](const char* name) -> std::string {
      const TRecord* r = FindRecord(records, name);
      if (!r) return "(missing)";
      return r->Icon.Inverted ? FImages->What[r->Icon.Inverted] : "";
    };
    if (c.ghost) {
      EXPECT_EQ(inverse("GHOSTON"), c.ghost);
    }
    EXPECT_EQ(inverse("PIN"), c.pin);
    const TRecord* pin = FindRecord(records, "PIN");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(FImages->What[pin->Icon.Handle].rfind("silhouette of ", 0) == 0, c.windows10);
  }
  EXPECT_EQ(FImages->DoubleDestroys, 0);
}

TEST_F(SkinManagerTest, ClassicStyleLoadsDefaultSkinAndSystemEntriesAddNothing) {
  Package("Sys", {{"SKIN.XML", Skin(Buttons(Button("CaptionButtonBackground_Hot", "-system-")))}});
  TSkinManager manager(FImages);  // no visual style
  manager.LoadSkin("Sys");
  const auto records = Records(manager.GetSkinText());
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"GHOSTON", "GHOSTON_SMALL", "PIN"}));
  // A style without the button picture has no system backgrounds either: "-system-" only
  // removes what the name held before.
  AeroStyle();
  FImages->HaveSystemBackgrounds = false;
  manager.LoadSkin("Sys");
  const auto styled = Records(manager.GetSkinText());
  EXPECT_EQ(styled.size(), 8u);
  EXPECT_EQ(FindRecord(styled, "CAPTIONBUTTONBACKGROUND_HOT"), nullptr);
  EXPECT_EQ(FindRecord(styled, "CAPTIONBUTTONBACKGROUND_INACTIVE"), nullptr);
  EXPECT_NE(FindRecord(styled, "CAPTIONBUTTONBACKGROUND_HOT_SMALL"), nullptr);
}

TEST_F(SkinManagerTest, SkinGivenAsItsDescriptionFileReadsImagesBesideIt) {
  zqtest::TempFolder folder;
  folder.Write("skin.xml", Skin(Buttons(Button("Pin", "mine.bmp"))));
  folder.Write("mine.bmp", "12x12");
  TSkinManager manager(FImages);
  manager.LoadSkin(folder.File("skin.xml"));
  const auto records = Records(manager.GetSkinText());
  const TRecord* pin = FindRecord(records, "PIN");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->Icon.Width, 12);
  EXPECT_NE(FImages->What[pin->Icon.Handle].find("mine.bmp"), std::string::npos);
}

TEST_F(SkinManagerTest, OldPicturesLiveUntilTheSecondPublicationAfterAReload) {
  AeroStyle();
  std::set<TIconHandle> first;
  {
    TSkinManagerPool pool(FImages);
    pool.DefaultManager();
    pool.GetManager("DefaultSkin");
    pool.SkinTextPublished();
    first = FImages->Alive;
    // The pool text: the default manager under the empty name, then the other by its name.
    const auto pairs = ReadTextPairs(pool.GetSkinsText());
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].first, "");
    EXPECT_EQ(pairs[1].first, "DefaultSkin");
    EXPECT_EQ(pairs[1].second, pool.GetManager("defaultskin").GetSkinText());
    // The options may give the default manager a named skin: it stays the empty name's.
    pool.DefaultManager().LoadSkin("DefaultSkin");
    EXPECT_EQ(ReadTextPairs(pool.GetSkinsText())[0].first, "");
    pool.DefaultManager().LoadSkin("");

    pool.ReloadAll();
    for (TIconHandle h : first) EXPECT_TRUE(FImages->Alive.count(h));  // hooks may still draw them
    pool.SkinTextPublished();  // carries the new text
    for (TIconHandle h : first) EXPECT_TRUE(FImages->Alive.count(h));
    pool.SkinTextPublished();
    for (TIconHandle h : first) EXPECT_FALSE(FImages->Alive.count(h)) << FImages->What[h];
    EXPECT_FALSE(FImages->Alive.empty());
  }
  EXPECT_TRUE(FImages->Alive.empty());
  EXPECT_EQ(FImages->DoubleDestroys, 0);
  // Outside a pool nothing waits for a publication.
  TSkinManager manager(FImages);
  manager.LoadSkin("");
  const auto before = FImages->Alive;
  manager.LoadSkin("");
  for (TIconHandle h : before) EXPECT_FALSE(FImages->Alive.count(h));
}

// A reload of a manager not made yet reads nothing (its first use reads the skin); once made, it
// reads the skin again.
TEST_F(SkinManagerTest, ReloadingAManagerNotMadeYetLeavesItToItsFirstUse) {
  TSkinManagerPool pool(FImages);
  pool.ReloadManager("");
  EXPECT_TRUE(FImages->What.empty());
  EXPECT_TRUE(ReadTextPairs(pool.GetSkinsText()).empty());
  pool.DefaultManager();
  const auto first = FImages->Alive;
  ASSERT_FALSE(first.empty());
  pool.ReloadManager("defaultskin");  // another name: not made, nothing read
  EXPECT_EQ(FImages->Alive, first);
  pool.ReloadManager("");
  EXPECT_GT(FImages->What.size(), first.size());
  EXPECT_FALSE(Records(pool.DefaultManager().GetSkinText()).empty());
  EXPECT_EQ(ReadTextPairs(pool.GetSkinsText()).size(), 1u);
}

// A load asked for "unless current" is skipped only when the last load begun had the same name
// under the same system; any change of the style, the sizes or the button-text colour, or another
// name, loads again.
TEST_F(SkinManagerTest, LoadUnlessCurrentSkipsOnlyTheSameSkinUnderTheSameSystem) {
  AeroStyle();
  TSkinManager manager(FImages);
  manager.LoadSkin("");
  const size_t made = FImages->What.size();
  const std::string text = manager.GetSkinText();
  manager.LoadSkinUnlessCurrent("");
  EXPECT_EQ(FImages->What.size(), made);
  EXPECT_EQ(manager.GetSkinText(), text);

  const std::vector<std::pair<const char*, std::function<void(TSkinSystem&)>>> changes = {
      {"another style", [](TSkinSystem& s) { s.Environment.StyleFile = "Basic"; }},
      {"another colour", [](TSkinSystem& s) { s.Environment.ColorName = "Metallic"; }},
      {"styles off", [](TSkinSystem& s) { s.StylesActive = s.Environment.StyleActive = false; }},
      {"caption buttons", [](TSkinSystem& s) { s.CaptionButton.cx += 4; }},
      {"small buttons", [](TSkinSystem& s) { s.SmallCaptionButton.cy += 2; }},
      {"small width", [](TSkinSystem& s) { s.SmallWidth += 2; }},
      // Monochrome pictures are drawn in the button-text colour.
      {"button text colour", [](TSkinSystem& s) { s.ButtonText ^= 0xFFFFFF; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    AeroStyle();
    manager.LoadSkin("");
    change(FImages->Sys);
    const size_t before = FImages->What.size();
    manager.LoadSkinUnlessCurrent("");
    EXPECT_GT(FImages->What.size(), before);
    const size_t after = FImages->What.size();
    manager.LoadSkinUnlessCurrent("");  // now current
    EXPECT_EQ(FImages->What.size(), after);
  }
  const size_t before = FImages->What.size();
  manager.LoadSkinUnlessCurrent("DefaultSkin");
  EXPECT_GT(FImages->What.size(), before);
  EXPECT_EQ(manager.SkinName(), "DefaultSkin");
  EXPECT_EQ(FImages->DoubleDestroys, 0);
}

// The fake is not thread-safe by itself: a pool's managers may call it from several threads.
class TLockedImages : public ISkinImages {
 public:
  explicit TLockedImages(std::shared_ptr<TFakeImages> inner) : FInner(std::move(inner)) {}
  TSkinSystem System() override { std::lock_guard g(FLock); return FInner->System(); }
  TLoadedImage LoadImage(TResourceReader* p, const std::string& f, const TSizeI* fit, bool whole) override {
    std::lock_guard g(FLock);
    return FInner->LoadImage(p, f, fit, whole);
  }
  std::vector<TLoadedImage> SystemBackgrounds(const TSkinSystem& s) override {
    std::lock_guard g(FLock);
    return FInner->SystemBackgrounds(s);
  }
  TIconHandle Copy(TIconHandle i) override { std::lock_guard g(FLock); return FInner->Copy(i); }
  TIconHandle Invert(TIconHandle i) override { std::lock_guard g(FLock); return FInner->Invert(i); }
  TIconHandle Desaturate(TIconHandle i, int w, int h) override {
    std::lock_guard g(FLock);
    return FInner->Desaturate(i, w, h);
  }
  void Destroy(TIconHandle i) override { std::lock_guard g(FLock); FInner->Destroy(i); }
  std::vector<uint32_t> Pixels(TIconHandle i, int& w, int& h) override {
    std::lock_guard g(FLock);
    return FInner->Pixels(i, w, h);
  }

 private:
  std::shared_ptr<TFakeImages> FInner;
  std::mutex FLock;
};

// The publication (reload thread) reads the pool while the theme timer reloads it and new skin
// names add managers: every text read is whole and no picture is destroyed twice.
TEST_F(SkinManagerTest, PoolServesPublicationWhileReloadingAndGrowing) {
  AeroStyle();
  {
    TSkinManagerPool pool(std::make_shared<TLockedImages>(FImages));
    pool.DefaultManager();
    std::atomic<bool> stop{false};
    // One reload round per round of the main thread, overlapping it: a reloader looping freely
    // would take the pool's lock again at once and starve the main thread (the lock is not fair).
    std::atomic<int> mainRounds{0};
    std::thread reloader([&] {
      int seen = -1;
      while (!stop) {
        pool.ReloadAll();
        pool.SkinTextPublished();
        while (!stop && mainRounds == seen) std::this_thread::yield();
        seen = mainRounds;
      }
    });
    for (int i = 0; i < 60; ++i, ++mainRounds) {
      pool.GetManager(i % 2 ? "DefaultSkin" + std::to_string(i) : "Aero_NormalColor_100");
      const auto pairs = ReadTextPairs(pool.GetSkinsText());
      ASSERT_FALSE(pairs.empty());
      EXPECT_EQ(pairs[0].first, "");
      for (const auto& [name, text] : pairs) EXPECT_FALSE(Records(text).empty()) << name;
    }
    stop = true;
    reloader.join();
  }
  EXPECT_TRUE(FImages->Alive.empty());
  EXPECT_EQ(FImages->DoubleDestroys, 0);
}

// A load of the default manager under way on another thread (the start's skin thread): asking the
// pool for the same skin "unless current" returns at once and makes nothing; another skin waits for
// that load and then loads.
TEST_F(SkinManagerTest, DefaultLoadUnderWayIsNotWaitedForBySameSkin) {
  // The first picture of a load waits at the gate until the test opens it.
  class TGatedImages : public TLockedImages {
   public:
    using TLockedImages::TLockedImages;
    std::mutex Gate;
    std::condition_variable Changed;
    bool Reached = false, Open = false;
    int Loads = 0;
    TLoadedImage LoadImage(TResourceReader* p, const std::string& f, const TSizeI* fit, bool whole) override {
      {
        std::unique_lock g(Gate);
        ++Loads;
        Reached = true;
        Changed.notify_all();
        Changed.wait(g, [&] { return Open; });
      }
      return TLockedImages::LoadImage(p, f, fit, whole);
    }
  };
  auto images = std::make_shared<TGatedImages>(FImages);
  {
    TSkinManagerPool pool(images);
    std::thread builder([&] { pool.DefaultManager(); });
    {
      std::unique_lock g(images->Gate);
      images->Changed.wait(g, [&] { return images->Reached; });
    }
    // Returns while the build still waits at the gate.
    pool.LoadDefaultUnlessCurrent("");
    int loads = 0;
    {
      std::lock_guard g(images->Gate);
      EXPECT_FALSE(images->Open);
      loads = images->Loads;
    }
    EXPECT_EQ(loads, 1);
    std::thread other([&] { pool.LoadDefaultUnlessCurrent("Aero_NormalColor_100"); });
    {
      std::lock_guard g(images->Gate);
      images->Open = true;
    }
    images->Changed.notify_all();
    builder.join();
    other.join();
    EXPECT_EQ(pool.DefaultManager().SkinName(), "Aero_NormalColor_100");
    EXPECT_FALSE(Records(pool.DefaultManager().GetSkinText()).empty());
  }
  EXPECT_TRUE(FImages->Alive.empty());
  EXPECT_EQ(FImages->DoubleDestroys, 0);
}

TEST(SkinManager, IsSkinAvailable) {
  omtest::ResourceBlob mine("MySkin", {{"skin.xml", "<skin/>"}});
  omtest::ResourceBlob empty("EmptySkin", {{"skin.xml", ""}});
  TSkinEnvironment env;
  env.ProgramFolder = "Z:\\nowhere\\";
  const std::pair<const char*, bool> cases[] = {
      {"", true}, {"DefaultSkin", true}, {"res:defaultskin", true}, {"MySkin", true},
      {"res:MySkin", true}, {"EmptySkin", false}, {"Missing", false}, {"..\\Missing", false},
  };
  for (const auto& [name, available] : cases) EXPECT_EQ(TSkinManager::IsSkinAvailable(name, env), available) << name;
}

TEST(SkinText, RecordsAndPairsRefuseWhatDoesNotFit) {
  const std::string good = WriteSkinIconRecord({1, 2, 3, 4, 5});
  ASSERT_EQ(good.size(), 40u);
  EXPECT_EQ(ReadSkinIconRecord(good), (TSkinIconRecord{1, 2, 3, 4, 5}));
  EXPECT_FALSE(ReadSkinIconRecord(good.substr(0, 32)));  // four fields
  EXPECT_FALSE(ReadSkinIconRecord(good + "x"));
  std::string wide = good;
  wide[0] = 5;  // a field of 5 bytes
  EXPECT_FALSE(ReadSkinIconRecord(wide));
  const std::string text = WriteTextPairs({{"A", good}, {"B", "x"}});
  EXPECT_EQ(ReadTextPairs(text).size(), 2u);
  EXPECT_EQ(ReadTextPairs(text.substr(0, text.size() - 1)).size(), 1u);  // the broken tail goes
  std::string huge = text;
  huge[0] = '\x7f';
  EXPECT_TRUE(ReadTextPairs(huge).empty());
}

}  // namespace
