#include "model/IconReferencesWin.h"

#include "model/IconReferences.h"
#include "support/WinFuncs.h"

namespace {

TInlineIconEncoder& Encoder() {
  static TInlineIconEncoder encoder;
  return encoder;
}

// Destroys an icon this unit made.
struct TOwnedIcon {
  HICON Icon = nullptr;
  explicit TOwnedIcon(HICON icon) : Icon(icon) {}
  ~TOwnedIcon() {
    if (Icon) ::DestroyIcon(Icon);
  }
  TOwnedIcon(const TOwnedIcon&) = delete;
  TOwnedIcon& operator=(const TOwnedIcon&) = delete;
};

// A copy of the icon that the caption shows, at the small icon size; null without one.
HICON CaptionIconCopy(HWND window) {
  HICON icon = nullptr;
  for (WPARAM kind : {WPARAM(ICON_SMALL), WPARAM(ICON_SMALL2)}) {
    DWORD_PTR result = 0;
    // Bounded: the window belongs to another program and may hang.
    if (::SendMessageTimeoutA(window, WM_GETICON, kind, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 100, &result) && result) {
      icon = reinterpret_cast<HICON>(result);
      break;
    }
  }
  if (!icon && ::IsWindow(window)) icon = reinterpret_cast<HICON>(::GetClassLongPtrA(window, GCLP_HICONSM));
  if (!icon) return nullptr;
  return static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                        ::GetSystemMetrics(SM_CYSMICON), 0));
}

}  // namespace

void SetInlineIconEncoder(TInlineIconEncoder encoder) {
  Encoder() = std::move(encoder);
}

std::string GetWindowIconReference(HWND window) {
  std::string result;
  const auto& encode = Encoder();
  if (!encode) return result;
  const std::string file = GetWindowFileName(window, false);
  {
    TOwnedIcon small(CaptionIconCopy(window));
    if (small.Icon)
      if (const std::string data = encode(small.Icon); !data.empty())
        result += IconReferenceEntry(std::string(), data, file, 0);
  }
  TOwnedIcon big(GetWindowBigIcon(window, true));
  if (big.Icon)
    if (const std::string data = encode(big.Icon); !data.empty()) result += IconReferenceEntry("big", data, file, 0);
  return result;
}
