// Opening the help file at a topic: the HTML Help viewer when the system has it, else the shell.
#pragma once

#include <windows.h>

#include <string>

// The help file for a language: the program folder, the language identifier and ".chm"; the
// English file when there is none for the language.
std::string HelpFileForLanguage(const std::string& programFolder, const std::string& languageId);

// Opens the help file of the current language (else the English one) in the program folder at
// the topic; an empty topic opens the file's start page.
void ShowHelpTopic(HWND owner, const std::string& topic);

// HtmlHelpA (owner, file, HH_DISPLAY_TOPIC, topic) and its window; without the viewer the file is
// opened through the shell and the result is 0. An empty topic opens the file's default topic.
HWND ShowHtmlHelp(HWND owner, const std::string& helpFile, const std::string& topic);

// Frees the viewer library (at program end).
void FreeHtmlHelpLibrary();
