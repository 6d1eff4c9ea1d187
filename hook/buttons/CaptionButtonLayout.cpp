#include "hook/buttons/CaptionButtonLayout.h"

#include <algorithm>
#include <cctype>

namespace hook {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ExeName(const std::string& lowerPath) {
  const auto slash = lowerPath.find_last_of("\\/");
  return slash == std::string::npos ? lowerPath : lowerPath.substr(slash + 1);
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A host list: exact program names and path parts.
struct THostList {
  std::vector<std::string_view> ExeNames;
  std::vector<std::string_view> PathParts;
  bool Matches(const std::string& lowerPath) const {
    const std::string exe = ExeName(lowerPath);
    return std::find(ExeNames.begin(), ExeNames.end(), exe) != ExeNames.end() ||
           std::any_of(PathParts.begin(), PathParts.end(), [&](std::string_view p) { return Contains(lowerPath, p); });
  }
};

// Programs whose caption-less windows with a system menu get buttons.
const THostList kCaptionlessWithSysMenu{
    {"incmail.exe", "radmin.exe", "snagit32.exe", "snagiteditor.exe", "steam.exe"},
    {"\\maxqda", "\\gomplayer\\gom.exe"}};
// Programs whose caption-less windows get buttons anyway.
const THostList kCaptionless{{"spotify.exe", "foxit reader.exe", "mindmanager.exe", "x1.exe"},
                             {"\\intellect\\intellect.exe", "\\svenska spels poker\\poker.exe"}};

bool IsKingsoftOffice(const std::string& lowerPath) {
  const std::string exe = ExeName(lowerPath);
  return (exe == "wps.exe" || exe == "et.exe" || exe == "wpp.exe") && Contains(lowerPath, "\\kingsoft");
}

// "media center " followed by an integer and ".exe" in the program's name.
bool IsMediaCenter(const std::string& lowerPath) {
  const std::string exe = ExeName(lowerPath);
  constexpr std::string_view kPrefix = "media center ";
  for (auto at = exe.find(kPrefix); at != std::string::npos; at = exe.find(kPrefix, at + 1)) {
    size_t i = at + kPrefix.size();
    const size_t digits = i;
    while (i < exe.size() && std::isdigit(static_cast<unsigned char>(exe[i]))) ++i;
    if (i > digits && exe.compare(i, std::string::npos, ".exe") == 0) return true;
  }
  return false;
}

bool IsCaptionlessHost(const std::string& lowerPath) {
  return kCaptionless.Matches(lowerPath) || IsKingsoftOffice(lowerPath) || IsMediaCenter(lowerPath);
}

bool HasCaptionBits(uint32_t style) {
  return (style & style_bits::kCaption) == style_bits::kCaption;
}

}  // namespace

TFormBorderStyle BorderStyleOf(uint32_t style, uint32_t exStyle, std::string_view className) {
  using enum TFormBorderStyle;
  TFormBorderStyle result = bsNone;
  if (style & style_bits::kThickFrame)
    result = bsSizeable;
  else if (style & style_bits::kBorder)
    result = bsSingle;
  // Spreadsheet child windows carry the tool-window bit but have an ordinary frame.
  if ((exStyle & style_bits::kExToolWindow) && Lower(className) != "excel7") {
    if (result == bsSingle) result = bsToolWindow;
    else if (result == bsSizeable) result = bsSizeToolWin;
  }
  if ((exStyle & style_bits::kExDlgModalFrame) && result == bsNone) result = bsDialog;
  return result;
}

TPointI CalcButtonsOffset(const TOffsetFacts& f) {
  using enum TFormBorderStyle;
  const int p = f.PaddedBorder;
  int x = 0, y = 0;
  switch (f.Border) {
    case bsSingle:
      if (p == 0) {
        x = f.CxDlgFrame;
        y = f.CyDlgFrame;
      } else {
        x = f.CxFrame;
        y = f.CyFrame;
      }
      break;
    case bsSizeable:
    case bsSizeToolWin:
      x = f.CxFrame;
      y = f.CyFrame;
      break;
    case bsDialog:
    case bsToolWindow:
      x = f.CxDlgFrame;
      y = f.CyDlgFrame;
      break;
    case bsNone:
      break;
  }
  const bool tool = IsToolWindowFrame(f.Border);
  if (f.Maximized && f.Composition) {
    x += 4;
    y -= 2;
    if (f.Border == bsSizeable) {
      x += p;
      y += p;
    }
    if (f.MozillaQuantumInWin10) y += p - 3;
  } else if (x != 0 && y != 0) {
    x += p;
    y += p;
  }
  if (f.Composition && !f.Maximized && !(f.Windows10 && tool)) y = 0;
  if (f.HasLiveMailCaption) {
    x += 35;
    y += f.LiveMailCaptionTop - 2;
  }
  x -= f.FloatingShift;
  if (!f.Composition) {
    if (f.ChromiumWindow) {
      y = f.Maximized ? y - 2 : -1;
    } else if (f.ThemedMozillaOrOffice && !f.Maximized) {
      y -= 4;
    }
  }
  if (f.Windows10 && !tool) {
    x -= 2 * f.CyEdge;
    if (!f.Composition) x -= 2;
  }
  return {x, y};
}

int SystemButtonsWidth(int count, int standardWidth, bool composition, bool toolWindowFrame) {
  if (!composition || toolWindowFrame) return count * standardWidth;
  switch (count) {
    case 1: return standardWidth * 133 / 100;
    case 2: return standardWidth * 217 / 100;
    case 3: return 3 * standardWidth + 1;
    default: return standardWidth;
  }
}

TLayoutResult LayoutButtonRow(const TLayoutFacts& f, std::vector<TLayoutButton>& buttons, TLayoutToggle& toggle) {
  TLayoutResult result;
  const int edge = f.WindowWidth - 2 * f.Offset.X - (f.Themed ? 1 : 2);
  const int e1 = edge - f.SystemButtonsWidth;
  int e0 = e1 - f.StandardWidth * f.ButtonsShift;

  // Fit pass: once one button does not fit, every later one goes to the toggle window too.
  int room = e0 - f.TitleBarControlsWidth;
  bool someSqueezed = false;
  int lastPlaced = -1;
  for (auto& b : buttons) b.IsSqueezed = false;
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    auto& b = buttons[i];
    if (!b.Visible) continue;
    if (f.ToggleButtonEnabled || someSqueezed) {
      b.IsSqueezed = true;
      someSqueezed = true;
    } else if (room < b.Width) {
      b.IsSqueezed = true;
      someSqueezed = true;
      // Make room for the toggle button by moving placed buttons back, the last placed first.
      if (toggle.Exists && room < toggle.Width && lastPlaced >= 0) {
        for (int k = lastPlaced; k >= 0 && room < toggle.Width; --k) {
          if (!buttons[k].Visible) continue;
          room += buttons[k].Width;
          buttons[k].IsSqueezed = true;
        }
      }
    } else {
      room -= b.Width;
      lastPlaced = i;
    }
  }

  if (f.Composition) e0 += f.ToolWindowFrame ? 1 : -1;

  // Placement pass: title bar (0) and toggle window (1).
  int edges[2] = {e0, e1};
  std::vector<int> lists[2];
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    auto& b = buttons[i];
    if (!b.Visible) {
      b.Left = -32767;
      continue;
    }
    const int g = b.IsSqueezed ? 1 : 0;
    edges[g] -= b.Width;
    b.Left = edges[g];
    b.Top = (g == 0 && f.ShiftFromWindowTop) ? f.Offset.Y : 0;
    if (f.Composition) {
      edges[g] += 1;  // neighbours overlap by one pixel
      if (g == 0) {
        b.Left += f.FloatingDrawShift.X;
        b.Top += f.FloatingDrawShift.Y;
      }
    }
    b.Corner = 0;
    lists[g].push_back(i);
  }

  toggle.Corner = 3;
  for (int g = 0; g < 2; ++g) {
    const auto& list = lists[g];
    const int n = static_cast<int>(list.size());
    if (n == 1) buttons[list[0]].Corner = 3;
    if (n > 1) {
      buttons[list[0]].Corner = 2;
      for (int k = 1; k < n; ++k) {
        auto& a = buttons[list[k]];
        auto& before = buttons[list[k - 1]];
        a.Corner = 0;
        if (!a.IsSeparator) {
          if (k == n - 1)
            a.Corner = before.IsSeparator ? 3 : 1;
          else if (before.IsSeparator)
            a.Corner = 2;
        } else if (!before.IsSeparator) {
          before.Corner |= 1;
        }
      }
    }
    // The toggle button closes the title-bar block on the left.
    if (g == 0 && someSqueezed && toggle.Exists && n > 0 && !buttons[list[n - 1]].IsSeparator) {
      toggle.Corner = 1;
      buttons[list[n - 1]].Corner &= ~1;
    }
  }

  // The toggle button and the block's width start from the title-bar row's running edge: the
  // toggle button closes the row on the left.
  e0 = edges[0];
  if (toggle.Exists) {
    toggle.Left = e0 - toggle.Width;
    toggle.Top = 0;
    if (f.Composition && !f.ToolWindowFrame) toggle.Left -= 1;
    if (f.ShiftFromWindowTop) toggle.Top = f.Offset.Y;
    if (f.Composition) {
      toggle.Left += f.FloatingDrawShift.X;
      toggle.Top += f.FloatingDrawShift.Y;
    }
    toggle.Visible = someSqueezed;
    if (someSqueezed) {
      result.CreateToggleWindow = true;
      e0 -= toggle.Width;
    } else if (f.ToggleWindowExists) {
      result.DestroyToggleWindow = true;
    }
  }
  result.SomeSqueezed = someSqueezed;
  result.ButtonsBlockWidth = f.WindowWidth - e0;
  result.SqueezedButtonsBlockWidth = f.WindowWidth - edges[1];
  return result;
}

TToggleSlide NextToggleSlide(bool opening, int width, int x, int maxWidth) {
  TToggleSlide s;
  if (opening) {
    s.Width = width + kToggleSlideStep;
    s.X = x + kToggleSlideStep;
    if (s.Width >= maxWidth) {
      s.Width = maxWidth;
      s.Finished = true;
    }
  } else {
    s.Width = width - kToggleSlideStep;
    s.X = x - kToggleSlideStep;
    if (s.Width <= 0) {
      s.Width = 0;
      s.Finished = s.Hidden = true;
    }
  }
  return s;
}

bool AcceptsWindowWithoutCaption(const THostWindowFacts& f) {
  const std::string path = Lower(f.HostPath);
  const std::string exe = ExeName(path);
  const bool sysMenu = (f.Style & style_bits::kSysMenu) != 0;
  if (sysMenu && kCaptionlessWithSysMenu.Matches(path)) return true;
  if (IsCaptionlessHost(path)) return true;
  if (exe == "revu.exe" && (f.ExStyle & style_bits::kExAppWindow)) return true;
  if (exe == "explorer.exe" && f.IsExplorerWindow && !f.HasOwner) return true;
  if (f.IsApplicationFrameWindow && (exe == "applicationframehost.exe" || exe == "explorer.exe")) return true;
  return false;
}

bool IsProperCaptionButtonWindow(const THostWindowFacts& f) {
  const std::string path = Lower(f.HostPath);
  const std::string exe = ExeName(path);
  const bool hasCaption = HasCaptionBits(f.Style) || f.ForceCaptionButtons;
  const bool hasSysMenu = (f.Style & style_bits::kSysMenu) != 0 || f.ForceSystemMenu;
  if (hasCaption && exe != "revu.exe") return true;
  if (AcceptsWindowWithoutCaption(f) || exe == "ehshell.exe") return true;
  const std::string cls = Lower(f.ClassName);
  return hasSysMenu && exe == "mstsc.exe" && (cls == "tsshellwnd" || cls == "tscshellcontainerclass");
}

bool IsFullscreenCaptionWindow(const THostWindowFacts& f) {
  const std::string path = Lower(f.HostPath);
  const std::string exe = ExeName(path);
  if (Contains(path, "\\gomplayer\\gom.exe")) return f.GomVideoCoversWindow;
  if (HasCaptionBits(f.Style)) return false;
  if (kCaptionlessWithSysMenu.Matches(path) || IsCaptionlessHost(path)) return false;
  if (exe == "revu.exe") return (f.ExStyle & style_bits::kExAppWindow) == 0;
  return true;
}

TRectI FloatingWindowRect(const TFloatingFacts& f) {
  // In the window's own layout (mirrored for right-to-left): the block at its far end.
  const int width = f.Window.Right - f.Window.Left;
  int left = width - f.BlockWidth, top = 0;
  if (!f.Maximized) {
    left += f.Shift.X;
    top += f.Shift.Y;
  }
  left -= f.DrawShift.X;
  top -= f.DrawShift.Y;
  TRectI r;
  r.Top = f.Window.Top + top;
  r.Bottom = r.Top + f.Height;
  if (!f.RightToLeft) {
    r.Left = f.Window.Left + left;
    r.Right = r.Left + f.BlockWidth;
  } else {
    r.Right = f.Window.Right - left;
    r.Left = r.Right - f.BlockWidth;
  }
  return r;
}

TRectI FloatingWindowRegion(const TRectI& popup, const TRectI& window, int height) {
  const int left = std::max(popup.Left, window.Left), right = std::min(popup.Right, window.Right);
  if (right <= left) return TRectI{};
  return TRectI{left - popup.Left, 0, right - popup.Left, height};
}

int FloatingWindowCreateDelay(const std::string& hostPath, std::string_view className) {
  const std::string exe = ExeName(Lower(hostPath));
  const std::string cls = Lower(className);
  if (exe == "iexplore.exe" || exe == "ieuser.exe") return 1000;
  if (exe == "mmc.exe" && cls.rfind("windowsforms", 0) == 0) return 1000;
  if (cls == "#32770") return 300;
  return 100;
}

int Windows10ButtonHeight(int height, const TButtonHeightFacts& f) {
  const bool revu = f.HostExe == "revu.exe";
  // The messenger built on Chromium keeps the standard frame's maximized height.
  const bool chromium = f.ChromiumType && f.HostExe != "skype.exe";
  if (f.Maximized && !f.StoreAppFrame && !chromium && !f.PickColor)
    height -= 2 * f.Edge + 3;
  else if (!f.ThickFrame || revu)
    height -= 2 * f.Edge + 1;
  if (f.MozillaQuantum)
    height += 4;
  else if (f.PickColor && !revu)
    height += f.Maximized ? 3 : 2;
  return height;
}

}  // namespace hook
