// The skin manager's pictures under Windows (icons made from BMP and icon members and from the
// visual style's caption-button picture) and the program's skin managers.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "skins/SkinManager.h"

namespace skins {

std::shared_ptr<ISkinImages> WindowsSkinImages();
// ResolveSkinPath's view of the running system.
TSkinEnvironment CurrentSkinEnvironment();

// The program's pool and its default manager, made on first use and freed by FreeSkinManagers.
TSkinManagerPool& SkinManagerPool();
TSkinManager& DefaultSkinManager();
void FreeSkinManagers();
// IsSkinAvailable against the running system.
bool IsSkinAvailable(const std::string& name);

// The display name a built-in skin gives itself (its "skininfo"), or its resource name when it
// gives none or is not built in.
std::string BuiltInSkinDisplayName(const std::string& name);

// An icon from the bytes of an .ico file (its first image, at its own size), or nullptr; the
// directory and image sizes are checked against the bytes.
HICON IconFromIcoBytes(std::string_view bytes, int& width, int& height);

}  // namespace skins
