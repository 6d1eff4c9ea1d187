// Where the hook libraries' temporary copies live: a folder made for them in the user's temporary
// folder, so that a file of the copy's name that another program put or holds in the temporary
// folder itself is no concern of ours. Read by the center and the 64-bit host alike.
#pragma once

#include <string>

// "%TEMP%\Zelquar\" (made when missing). Empty when it cannot be had, or when what stands there is
// no plain folder (a file, a link): the libraries then run from the program folder.
std::string HookLibraryCopyFolder();
