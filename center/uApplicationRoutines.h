// Process-wide routines both desktop programs carry: the product's fixed facts, links into the
// maker's web site, the center-running event and the instance tests, and version numbers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/InitLog.h"  // kProductAbbreviation, kProductVersion
#include "support/ProductAddresses.h"  // kMakerSiteAddress: every link starts with it
#include "support/Routines.h"   // VersionToNumber

// ---- Product facts

constexpr char kProductName[] = "Zelquar";
constexpr char kProductVersionHi[] = "8";
constexpr double kProductReleaseDate = 45797;  // 20 May 2025 as a day count from 30 December 1899
constexpr char kProductRegistryKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";

constexpr char kCenterRunningEventName[] = "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_IsCCRunningEvent";

// The facts as language variables, in the order they are published: "appname", "appver",
// "appverhi", "appvernext", "appabbrev", "releasedate" (a short date of the user's locale).
std::vector<std::pair<std::string, std::string>> GetProductFacts();
// Chooses the language (the user's "Language" value) among the installed ones and publishes the
// product facts as language variables.
void InitProductFacts();
// The language the last InitProductFacts selected ("en" for the built-in texts); empty before it
// first ran.
std::string ProductFactsLanguage();

class TLanguages;
// The language scan's filter: a file whose second line carries the attribute id="..." is listed
// under that identifier without being parsed (0); any other file is read in full (1).
int ReadLanguageFileId(const std::string& filePath, TLanguages& languages);

// ---- Links

// The version with its dots removed: the digits in the referral tag.
std::string ProductVersionDigits();
// The referral tag: the abbreviation in lower case, the version digits and "_prg".
std::string ProductReferralTag();
std::string EscapeURLPart(const std::string& text);
// The link of a kind (0 home, 1 product page, 2 uninstall survey, 4 beta page, 5 download page,
// 9 the source itself, 11 / 12 the sibling product's page / installer); empty for other kinds.
std::string BuildProductURL(unsigned kind, const std::string& source, const std::string& productName);
void OpenProductWebPage(unsigned kind, const std::string& source);
void OpenURL(const std::string& address);
std::string GetDefaultBrowser();
std::string GetAffiliateId();

// ---- The center and the configuration program

// The center creates the center-running event once per process; other processes only open it.
void CreateCenterRunningEvent();
void CloseCenterRunningEvent();
// Signalled while the center runs and is not suspended.
void SetCenterRunningEvent(bool running);
bool IsCenterRunning();
bool IsCenterInstancePresent();
bool IsConfiguratorInstancePresent();

bool IsDebuggerAttached();

// ---- Versions

// VersionToNumber (support/Routines.h) turns version texts into comparable numbers.
