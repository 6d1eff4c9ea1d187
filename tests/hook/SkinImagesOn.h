#pragma once
// The running system's skin pictures with the Windows-version answer chosen by the test, so that
// a skin's pre-Windows-10 and Windows-10 faces both load on the one system the tests run on.
#include <memory>
#include <string>
#include <vector>

#include "skins/SkinImages.h"
#include "skins/SkinManager.h"

namespace zqtest {

class TImagesOn : public skins::ISkinImages {
 public:
  explicit TImagesOn(bool windows10) : FWindows10(windows10) {}
  skins::TSkinSystem System() override {
    auto s = FReal->System();
    s.Windows10 = FWindows10;
    return s;
  }
  skins::TLoadedImage LoadImage(TResourceReader* p, const std::string& f, const skins::TSizeI* fit,
                                bool w) override {
    return FReal->LoadImage(p, f, fit, w);
  }
  std::vector<skins::TLoadedImage> SystemBackgrounds(const skins::TSkinSystem& s) override {
    return FReal->SystemBackgrounds(s);
  }
  skins::TIconHandle Copy(skins::TIconHandle i) override { return FReal->Copy(i); }
  skins::TIconHandle Invert(skins::TIconHandle i) override { return FReal->Invert(i); }
  skins::TIconHandle Desaturate(skins::TIconHandle i, int w, int h) override {
    return FReal->Desaturate(i, w, h);
  }
  void Destroy(skins::TIconHandle i) override { FReal->Destroy(i); }
  std::vector<uint32_t> Pixels(skins::TIconHandle i, int& w, int& h) override { return FReal->Pixels(i, w, h); }

 private:
  bool FWindows10;
  std::shared_ptr<skins::ISkinImages> FReal = skins::WindowsSkinImages();
};

}  // namespace zqtest
