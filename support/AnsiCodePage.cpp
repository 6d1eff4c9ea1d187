#include "support/AnsiCodePage.h"

#include <array>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <climits>

std::wstring AnsiToWide(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring result(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
  return result;
}

std::string WideToAnsi(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  if (n <= 0) return {};
  std::string result(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr,
                        nullptr);
  return result;
}

#else

namespace {
// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves undefined map to the
// C1 control of the same value, as Windows does, so that every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ToAnsi(wchar_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == static_cast<char16_t>(unit)) return static_cast<char>(0x80 + i);
  return '?';
}
}  // namespace

std::wstring AnsiToWide(std::string_view text) {
  std::wstring result(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    result[i] = (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kHigh[b - 0x80]) : static_cast<wchar_t>(b);
  }
  return result;
}

std::string WideToAnsi(std::wstring_view text) {
  std::string result(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) result[i] = ToAnsi(text[i]);
  return result;
}

#endif

std::string WideCharToAnsi(wchar_t unit) {
  return WideToAnsi(std::wstring_view(&unit, 1));
}

bool IsAnsiRepresentable(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] < 0x80) ++i;
  if (i == text.size()) return true;
  return AnsiToWide(WideToAnsi(text)) == text;
}

namespace {

void AppendReference(std::string& out, uint32_t codePoint) {
  out += "&#";
  out += std::to_string(codePoint);
  out += ';';
}

void AppendCodePoint(std::wstring& out, uint32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<wchar_t>(codePoint);
    return;
  }
  codePoint -= 0x10000;
  out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
  out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
}

bool IsHigh(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

size_t ReadCharReference(std::string_view text, uint32_t& codePoint) {
  if (text.size() < 4 || text[0] != '&' || text[1] != '#') return 0;
  uint32_t value = 0;
  size_t i = 2;
  for (; i < text.size() && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uint32_t(text[i] - '0');
  if (i == 2 || i >= text.size() || text[i] != ';') return 0;
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return i + 1;
}

bool HasCharReference(std::string_view text) {
  for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 1)) {
    uint32_t codePoint = 0;
    if (ReadCharReference(text.substr(at), codePoint)) return true;
  }
  return false;
}

size_t FindOutsideCharReferences(std::string_view text, std::string_view separator, size_t from) {
  constexpr size_t npos = std::string_view::npos;
  if (separator.empty()) return npos;
  size_t ref = text.find("&#");
  size_t refEnd = 0;  // the end of the reference at ref once read
  for (size_t p = text.find(separator, from); p != npos; p = text.find(separator, p + 1)) {
    bool inside = false;
    while (ref != npos && ref <= p) {
      uint32_t codePoint = 0;
      const size_t length = ReadCharReference(text.substr(ref), codePoint);
      if (!length) {
        ref = text.find("&#", ref + 1);
        continue;
      }
      refEnd = ref + length;
      if (refEnd > p) {
        inside = true;
        break;
      }
      ref = text.find("&#", refEnd);
    }
    if (!inside) return p;
    p = refEnd - 1;
  }
  return npos;
}

std::string WideToAnsiText(std::wstring_view text) {
  if (text.find(L"&#") == std::wstring_view::npos && IsAnsiRepresentable(text)) return WideToAnsi(text);
  std::string out;
  size_t run = 0;  // start of the run of characters the code page holds
  const auto flush = [&](size_t end) {
    if (end > run) out += WideToAnsi(text.substr(run, end - run));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    uint32_t codePoint = 0;
    size_t units = 1;
    if (unit == L'&' && i + 1 < text.size() && text[i + 1] == L'#') {
      codePoint = '&';
    } else if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
      codePoint = 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
      units = 2;
    } else if (IsHigh(unit) || IsLow(unit) || IsAnsiRepresentable(text.substr(i, 1))) {
      continue;  // a lone surrogate has no reference: it becomes "?" in its run, as in ANSI
    } else {
      codePoint = unit;
    }
    flush(i);
    AppendReference(out, codePoint);
    i += units - 1;
    run = i + 1;
  }
  flush(text.size());
  return out;
}

std::wstring AnsiTextToWide(std::string_view text) {
  size_t at = text.find("&#");
  if (at == std::string_view::npos) return AnsiToWide(text);
  std::wstring out;
  size_t run = 0;
  for (; at != std::string_view::npos; at = text.find("&#", at)) {
    uint32_t codePoint = 0;
    const size_t length = ReadCharReference(text.substr(at), codePoint);
    if (!length) {
      ++at;
      continue;
    }
    out += AnsiToWide(text.substr(run, at - run));
    AppendCodePoint(out, codePoint);
    at += length;
    run = at;
  }
  out += AnsiToWide(text.substr(run));
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {
// Walks UTF-8 bytes, handing each code point to take; false at the first malformed sequence.
template <typename Take>
bool ForUtf8CodePoints(std::string_view bytes, const Take& take) {
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    uint32_t c = 0;
    size_t extra = 0;
    uint32_t least = 0;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F, extra = 1, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      c = lead & 0x0F, extra = 2, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07, extra = 3, least = 0x10000;
    } else {
      return false;
    }
    if (bytes.size() - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    take(c);
    i += extra + 1;
  }
  return true;
}
}  // namespace

bool Utf8ToWide(std::string_view bytes, std::wstring& text) {
  std::wstring out;
  out.reserve(bytes.size());
  if (!ForUtf8CodePoints(bytes, [&](uint32_t c) { AppendCodePoint(out, c); })) return false;
  text = std::move(out);
  return true;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  return ForUtf8CodePoints(bytes, [](uint32_t) {});
}
