// The icons that icon-changing actions make in the center from their icon-list text: the hooked
// processes use the handles by value, so the center keeps them until no published image names them.
#pragma once

#include <string>

#include "model/uRuleParamStrings.h"

// The small icon from the first entry without a name, the big one from the first entry named "big";
// without such an entry the first one without a name or named "default", else the first. Entries of
// the program's own icon resources ("icoresource"), inline pictures ("inline") and icon files or
// modules ("\storage=") load; others, and inline data that holds no sound pictures, give a null
// handle. The keeper destroys what was made. Icons that the text alone decides (no file) are made
// once for every text while a keeper of them lives: equal texts get the same handles and keeper.
TActionIcons MakeActionIcons(const std::string& iconListText);
