#include "center/uUnhideMenuRoutines.h"

#include "support/Routines.h"

std::vector<TUnhideMenuLine> PlanUnhideMenu(const std::vector<TUnhideEntry>& entries, const TAnsiRoundTrip& survives,
                                            const TToAnsi& toAnsi) {
  std::vector<TUnhideMenuLine> lines;
  auto addGroup = [&](const char* mode) {
    size_t added = 0;
    for (const auto& entry : entries) {
      if (entry.Mode != mode || entry.Window == 0) continue;
      TUnhideMenuLine line;
      line.Window = entry.Window;
      if (survives && toAnsi && survives(entry.Caption)) {
        line.Caption = toAnsi(entry.Caption);
      } else {
        line.Caption = WideStrToHex(entry.Caption);
        line.Wide = true;
      }
      lines.push_back(std::move(line));
      ++added;
    }
    return added;
  };
  const size_t tray = addGroup("tray");
  const size_t mark = lines.size();
  const size_t edge = addGroup("edge");
  if (tray && edge) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(mark), TUnhideMenuLine{true, 0, std::string(1, '-'), false});
  }
  return lines;
}
