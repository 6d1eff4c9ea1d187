// The configuration program as a whole: the class registrations, the Windows services of the
// application object, the start routine and the program commands, then the start routine itself.
#pragma once

#include <string>
#include <vector>

// Every class the configuration description names (once per process).
void RegisterConfigProgramClasses();
// The control types of the UI description (part of the above).
void RegisterConfigControlClasses();
// Fills the services of the start routine, the application object and the program commands with
// the system's routines.
void InstallConfigProgramServices();
// The whole program; the exit code. args are the command-line arguments after the program name.
int RunConfiguratorProgram(const std::vector<std::string>& args);
