// The center's start: the program entry's whole life (RunApplication), the one-shot jobs of the
// command line, the start and stop of the center's process-wide state, and a test other parts use
// (the debug privilege).
#pragma once

#include <string>
#include <vector>

constexpr char kCenterDescription[] = "res:iniresource/center.ini";

// The folders of one run and the command line's switches (and a pending update at logon): true
// when they ended the program.
bool PrepareCenterRun(const std::vector<std::string>& args);
// The program's life: command-line jobs, then application cycles while a restart is asked for.
// Never raises. args are the command-line arguments after the program name; firstRunPrepared:
// PrepareCenterRun was done for the first run already.
void RunApplication(const std::string& descriptionPath, const std::vector<std::string>& args,
                    bool firstRunPrepared = false);
// The whole program: process start-up, RunApplication, process stop. The program's exit code.
int RunCenterProgram(const std::vector<std::string>& args);

// True: the job is done and the center must not start.
bool HandleCommandLineSwitches(const std::vector<std::string>& args);
bool HandleConfigFolderSwitch(const std::string& path);
bool HandleUninstallSwitch(const std::string& argument);
bool RunPendingUpdateAtLogon();

bool HasDebugPrivilege();

// The per-user "WindowRules" key, writable from low integrity (hooked programs write there).
void PrepareWindowRulesKey();

// Process-wide start and stop of the application unit: class registrations, right-to-left
// layout, the foreground lock timeout (changed for this session only and put back at the end), the
// process object opened for waiting from lower integrity.
void CenterUnitStart();
void CenterUnitStop();

// Every class the center's description names (once per process). A rule root of the center's own
// registered as "BL" before this call is kept; otherwise the model's root stands in.
void RegisterCenterClasses();

// How long "RESTORE" waits for a running center to end.
constexpr unsigned kRestoreWaitMs = 30000;
// What "RESTORE" says when the center did not end in that time (nothing is restored then), and
// the caption of its questions and notes.
constexpr char kRestoreCenterStillRuns[] = "The center did not exit; nothing was restored.";
constexpr char kRestoreCaption[] = "Restore the configuration";

// A rules file that does not read: the center runs on its built-in rules and leaves the file as it
// is. The text names the file and what is wrong in it (and where, as far as the reader tells).
std::string UnreadableRulesFileText(const std::string& path, const std::string& error);
// Writes the log line and shows the text in a box of its own thread, so that neither the start nor
// a reload waits for the user; while one such box is open, further reports are only logged.
void ReportUnreadableRulesFile(const std::string& path, const std::string& error);
// The same for the options file (options.ini): the center, which never writes it, runs on the
// built-in options. RegisterCenterClasses installs it for the center's options root.
std::string UnreadableOptionsFileText(const std::string& path, const std::string& error);
void ReportUnreadableOptionsFile(const std::string& path, const std::string& error);
