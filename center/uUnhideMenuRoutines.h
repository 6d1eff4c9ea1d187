// The unhide list's lines without menus: which hidden windows are listed, in which order, where
// the separator goes, and how each caption travels to the menu (plain text, or the hexadecimal
// text of its UTF-16 characters when the ANSI code page cannot hold it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TUnhideEntry {
  uintptr_t Window = 0;
  std::string Mode;      // "tray" or "edge"; anything else is not hidden by us
  std::wstring Caption;  // already shortened for the menu
};

struct TUnhideMenuLine {
  bool Separator = false;
  uintptr_t Window = 0;
  std::string Caption;  // plain, or hexadecimal UTF-16 when Wide
  bool Wide = false;
  bool operator==(const TUnhideMenuLine&) const = default;
};

// Whether the text survives the trip to the ANSI code page and back unchanged.
using TAnsiRoundTrip = std::function<bool(const std::wstring&)>;
// Converts a wide caption that survives into the plain text the menu shows.
using TToAnsi = std::function<std::string(const std::wstring&)>;

// Tray windows first, then edge windows, a separator between the two groups when both have some.
std::vector<TUnhideMenuLine> PlanUnhideMenu(const std::vector<TUnhideEntry>& entries, const TAnsiRoundTrip& survives,
                                            const TToAnsi& toAnsi);
