// The configuration program as a whole: the class registrations, the Windows services of the
// application object, the start routine and the program commands, then the start routine itself.
#pragma once

#include <string>
#include <vector>

// The program's event log in the configuration folder.
constexpr char kConfigEventLogFileName[] = "ConfigEvents.log";

// Every class the configuration description names (once per process).
void RegisterConfigProgramClasses();
// The control types of the UI description (part of the above).
void RegisterConfigControlClasses();
// Chooses the user's language and publishes the product's named texts ("appname", "appver", ...).
void PublishConfigProgramTexts();
// Fills the services of the start routine, the application object and the program commands with
// the system's routines.
void InstallConfigProgramServices();
class THintWindow;
class TControl;
// Gives the hint window the screen's hint font at the DPI of the control's form (the plain size
// on a form at the system DPI), so hints on a rescaled form match its text.
void ScaleHintFontToForm(THintWindow& window, const TControl& control);
// The whole program; the exit code. args are the command-line arguments after the program name.
int RunConfiguratorProgram(const std::vector<std::string>& args);
