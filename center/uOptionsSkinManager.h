// The caption-button options' view of the program's global skin manager: the skin the options
// choose is loaded on the pool's default manager, so the next rule image carries it to the hook
// libraries (the center) and the option pages show its button pictures (the configuration program).
#pragma once

#include <memory>

class IOptionsSkinManager;

std::shared_ptr<IOptionsSkinManager> MakeOptionsSkinManager();
// Installs it as the model's skin manager (after InstallWindowsModelServices, which resets it).
void InstallOptionsSkinManager();
