// A window as rules see it (handle, program file, class name, caption), the three tests with which
// window criteria compare it with a pattern, and its two travelling forms: message fields and a
// parameter string with hexadecimal values.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

struct TWindowInfo {
  HWND Wnd = nullptr;
  std::string FileName;       // full path of the owning program; a bare file name gets a leading "\"
  std::string WindowClass;    // normalised class name (a store-app frame adds " - " and its app id)
  std::string WindowCaption;  // the caption
  // The caption in UTF-8 when the code page cannot hold it (WindowCaption then has "?" for the
  // characters it lost); empty otherwise. Such a caption is compared in Unicode only.
  std::string CaptionUtf8 = {};
  friend bool operator==(const TWindowInfo&, const TWindowInfo&) = default;
};

// Caption match modes that the caption criterion stores.
constexpr int kCaptionContains = 0;
constexpr int kCaptionEquals = -1;
constexpr int kCaptionRegex = -2;

// Fills the record for a live window; a window that is gone or hangs gives empty texts.
TWindowInfo GetWindowInfo(HWND window, bool upperCaseFileName);
// The same with the program file already known in the record's form (windows of one process
// share it, and finding it is the slow part).
TWindowInfo GetWindowInfoOfProgram(HWND window, const std::string& fileName);

// The pattern occurs in the class name, or both are MFC class names of one module and style.
bool MatchWindowClassName(const TWindowInfo& info, std::string_view pattern);
// "Afx:" names whose second and third ":"-separated fields are equal.
bool SameMfcClassName(const std::string& className, const std::string& pattern);
// By mode: 0 contains, -1 equals (both case-sensitive), -2 regular expression; any other mode and
// an empty pattern never match. The center's build passes allowRegex false: -2 never matches there.
// A caption beyond the code page (CaptionUtf8 set) is compared with the pattern's Unicode text, so
// that a "?" the conversion left stands for no character of the title.
bool MatchWindowCaption(const TWindowInfo& info, std::string_view pattern, int mode,
                        bool allowRegex = true);
// Whether the regular expression matches somewhere in the text; false for a pattern that does not
// compile, a match that fails (work limits) or a missing regular-expression library. Each pattern
// is compiled once per process and kept for its next use.
bool MatchRegex(const std::string& pattern, const std::string& text);
// The same for a pattern and a text in UTF-8 (compiled in PCRE's UTF-8 mode, text checked).
bool MatchRegexUtf8(const std::string& pattern, const std::string& text);
// The caption tests over a caption and a pattern in UTF-8 (a pattern the ANSI code page cannot
// hold): the modes of MatchWindowCaption.
bool MatchCaptionUtf8(std::string_view caption, std::string_view pattern, int mode, bool allowRegex = true);
// The window's caption (100 ms time-out) and class name as Unicode text in UTF-8; empty for a
// window that is gone or hangs.
std::string GetWindowCaptionUtf8(HWND window);
std::string GetWindowClassNameUtf8(HWND window);
// Whether the caption pattern compiles as a regular expression; a pattern with character
// references (model text) compiles as the UTF-8 text it stands for.
bool CaptionRegexCompiles(const std::string& pattern);
// The pattern (already upper case) occurs in the upper-cased file name, or matches the whole of it
// as a shell wildcard pattern.
bool MatchWindowFileName(const TWindowInfo& info, std::string_view pattern);

// Four message fields: the handle (its low 32 bits), file name, class name, caption.
std::string PackWindowInfo(const TWindowInfo& info);
// Reads the four fields from the 1-based running position; on failure the record is the empty
// record and the position is unchanged.
bool ReadWindowInfoFields(std::string_view data, int& position, TWindowInfo& info);
bool UnpackWindowInfo(std::string_view data, TWindowInfo& info);
// "\wnd=<hex>\window_file_name=<hex>\window_class_name=<hex>\window_caption=<hex>".
std::string FormatWindowInfo(const TWindowInfo& info);
