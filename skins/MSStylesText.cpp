#include "skins/MSStylesText.h"

#include <cwctype>
#include <vector>

namespace skins {

namespace {

std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The value of "name = value" among the line's ";"-separated items, without regard to case.
bool NamedValue(const std::wstring& line, const wchar_t* name, std::wstring& value) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(L';', start);
    if (end == std::wstring::npos) end = line.size();
    const std::wstring item = line.substr(start, end - start);
    const size_t equals = item.find(L'=');
    if (equals != std::wstring::npos && Upper(Trim(item.substr(0, equals))) == Upper(name)) {
      value = Trim(item.substr(equals + 1));
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

int FindThemeFileIndex(const std::wstring& themesIni, const std::wstring& colorName, const std::wstring& sizeName) {
  int count = 0;
  bool colour = false, size = false;
  const std::wstring wantColour = Upper(colorName), wantSize = Upper(sizeName);
  for (const auto& raw : Lines(themesIni)) {
    const std::wstring line = Upper(Trim(raw));
    std::wstring value;
    if (line.rfind(L"[FILE.", 0) == 0) {
      if (count > 0 && colour && size) return count;
      colour = size = false;
      ++count;
    } else if (NamedValue(line, L"ColorSchemes", value)) {
      colour = value == wantColour;
    } else if (NamedValue(line, L"Sizes", value)) {
      size = value == wantSize;
    }
  }
  return count > 0 && colour && size ? count : 0;
}

std::wstring FindMinButtonImageName(const std::wstring& variantIni) {
  const auto lines = Lines(variantIni);
  size_t i = 0;
  while (i < lines.size() && Upper(Trim(lines[i])) != L"[WINDOW.MINBUTTON]") ++i;
  if (i == lines.size()) return {};
  for (++i; i < lines.size(); ++i) {
    const std::wstring line = Trim(lines[i]);
    if (!line.empty() && line[0] == L'[') break;
    std::wstring value;
    if (NamedValue(line, L"ImageFile", value)) {
      value = Upper(value);
      for (wchar_t& c : value)
        if (c == L'\\' || c == L'.') c = L'_';
      return value;
    }
  }
  return {};
}

std::wstring GetNulSeparatedItem(const std::wstring& text, int n) {
  if (n < 1) return {};
  size_t start = 0;
  for (int i = 1; start < text.size(); ++i) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    if (i == n) return text.substr(start, end - start);
    start = end + 1;
  }
  return {};
}

}  // namespace skins
