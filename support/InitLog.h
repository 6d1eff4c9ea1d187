// The start-up log: lines of the start and stop of the program and of exceptions caught on the
// way. Until the configuration folder is known they go to "Zelquar_init_errors.log" in the
// temporary folder; from then on to the event log file in the configuration folder
// ("CenterEvents.log" unless the program names another). Writing never fails: a line that cannot
// be written is lost.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

inline constexpr char kProductAbbreviation[] = "zql";
inline constexpr char kProductVersion[] = "8.15.3";

// The process-wide configuration folder (with a trailing "\"); empty until the start routine sets it.
void SetProcessConfigFolder(const std::string& folder);
std::string GetProcessConfigFolder();
// The log file's name inside the configuration folder ("CenterEvents.log" by default).
void SetInitLogFileName(const std::string& fileName);
// The file the next line goes to.
std::string GetInitLogPath();
// Whether lines are written as UTF-8, the "&#...;" references of the program's texts as the
// characters they stand for (off: the lines as they are, in the ANSI code page).
void SetInitLogUtf8(bool utf8);

// Appends one line: optional time stamp, then the product abbreviation and version, then the text
// (its line breaks written as spaces, so that one event stays one line).
// A line that would take the file beyond the size bound first drops the oldest half of the file
// in whole lines, so the log stays small whether or not it is ever uploaded and keeps its newest lines.
void WriteInitLog(const std::string& text, bool withTimeStamp = true);
// The size bound of a log file (50 MiB); tests set a smaller one.
void SetInitLogSizeBound(unsigned long long bytes);
// Joins the fields with ";" and writes them with a time stamp; nothing for an empty result.
void WriteInitLogFields(const std::vector<std::string>& fields);
// component;class;Succeeded;step;detail — or, on failure, ...;Failed;step;detail;<last error>.
void WriteInitLogResult(const std::string& component, const std::string& className, const std::string& step,
                        const std::string& detail, bool succeeded);
// component;class;Exception;message;operation;detail.
void WriteInitLogException(const std::string& component, const std::string& className,
                           const std::string& message, const std::string& operation,
                           const std::string& detail);
// "$" + the thread's last error as 8 hexadecimal digits + "-" + the system's text for it.
std::string FormatLastError();
std::string FormatLastError(unsigned long errorCode);
// The "Enabled" value of the event logger plugin's key; true when the key or the value is missing.
bool IsEventLoggerEnabled();
