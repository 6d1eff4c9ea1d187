#include "support/ShownText.h"

#include <climits>
#include <cwctype>

#include "support/AnsiCodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::wstring ShownLowerCase(std::wstring text) {
#ifdef _WIN32
  if (!text.empty() && text.size() <= ULONG_MAX) ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
#else
  for (wchar_t& c : text)
    if (c < 0x80) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
#endif
  return text;
}

int CompareShownTexts(std::string_view a, std::string_view b) {
  const std::wstring x = AnsiTextToWide(a), y = AnsiTextToWide(b);
#ifdef _WIN32
  if (x.size() <= INT_MAX && y.size() <= INT_MAX) {
    const int order = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), static_cast<int>(x.size()),
                                       y.c_str(), static_cast<int>(y.size()));
    if (order == CSTR_LESS_THAN) return -1;
    if (order == CSTR_GREATER_THAN) return 1;
    if (order == CSTR_EQUAL) return 0;
  }
#endif
  const std::wstring p = ShownLowerCase(x), q = ShownLowerCase(y);
  return p < q ? -1 : (q < p ? 1 : 0);
}

bool ShownTextHolds(std::string_view text, std::string_view word, bool caseSensitive) {
  std::wstring shown = AnsiTextToWide(text), typed = AnsiTextToWide(word);
  if (!caseSensitive) {
    shown = ShownLowerCase(std::move(shown));
    typed = ShownLowerCase(std::move(typed));
  }
  return shown.find(typed) != std::wstring::npos;
}
