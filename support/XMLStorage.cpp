#include "support/XMLStorage.h"

#include <algorithm>
#include <cstring>

#include "support/AnsiCodePage.h"
#include "support/BinXml.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"

namespace {

bool IsAscii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// One step "name[attr=value]" (an "@" before the attribute is dropped, quotes around the
// value too); false when the step is not of that form.
bool ParseFilteredStep(std::string_view step, std::string_view& name, std::string_view& attribute,
                       std::string_view& value) {
  const size_t open = step.find('[');
  if (open == std::string_view::npos || step.back() != ']') return false;
  const std::string_view filter = step.substr(open + 1, step.size() - open - 2);
  const size_t equals = filter.find('=');
  if (equals == std::string_view::npos) return false;
  name = step.substr(0, open);
  attribute = filter.substr(0, equals);
  if (!attribute.empty() && attribute[0] == '@') attribute.remove_prefix(1);
  value = filter.substr(equals + 1);
  if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
    value = value.substr(1, value.size() - 2);
  return true;
}

// The first child element of a node whose name, or whose attribute "name", equals the
// text ignoring case.
TXmlNode* MatchChild(const TXmlNode* parent, std::string_view text) {
  for (TXmlNode* child = parent->FirstChild(); child; child = child->Next()) {
    if (child->Kind() != TXmlNodeKind::Element) continue;
    if (SameTextAscii(child->Name(), text)) return child;
    const int name = child->FindAttr("name");
    if (name >= 0 && SameTextAscii(child->AttrText(static_cast<size_t>(name)), text)) return child;
  }
  return nullptr;
}

std::string FileNameOnly(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The encoding that the XML declaration at the start of a text names: the first "<?" up
// to the "?>" after it, when it is the declaration "xml"; "utf-8" when there is none.
std::string DeclaredEncoding(std::string_view text) {
  const size_t open = text.find("<?");
  if (open == std::string_view::npos) return "utf-8";
  const size_t close = text.find("?>", open + 2);
  if (close == std::string_view::npos) return "utf-8";
  std::string_view decl = text.substr(open + 2, close - open - 2);
  size_t i = 0;
  while (i < decl.size() && IsXmlNameChar(decl[i])) ++i;
  if (!SameTextAscii(decl.substr(0, i), "xml")) return "utf-8";
  // Attributes: name = "value" or 'value'.
  while (i < decl.size()) {
    while (i < decl.size() && std::strchr(" \t\r\n", decl[i])) ++i;
    const size_t nameStart = i;
    while (i < decl.size() && IsXmlNameChar(decl[i])) ++i;
    const std::string_view name = decl.substr(nameStart, i - nameStart);
    while (i < decl.size() && std::strchr(" \t\r\n", decl[i])) ++i;
    if (name.empty() || i >= decl.size() || decl[i] != '=') break;
    ++i;
    while (i < decl.size() && std::strchr(" \t\r\n", decl[i])) ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) break;
    const char quote = decl[i++];
    const size_t valueEnd = decl.find(quote, i);
    if (valueEnd == std::string_view::npos) break;
    if (name == "encoding") return std::string(decl.substr(i, valueEnd - i));
    i = valueEnd + 1;
  }
  return "utf-8";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Path selection

TXmlNode* SelectXmlNode(TXmlNode* from, std::string_view path) {
  if (!from) return nullptr;
  if (IsXmlName(path)) return from->FirstElement(path);
  TXmlNode* node = from;
  size_t start = 0;
  while (node && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(start, end - start);
    start = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      node = node->Parent();
      continue;
    }
    std::string_view name, attribute, value;
    if (ParseFilteredStep(step, name, attribute, value)) {
      TXmlNode* found = nullptr;
      for (TXmlNode* child = node->FirstChild(); child && !found; child = child->Next()) {
        if (child->Kind() != TXmlNodeKind::Element || child->Name() != name) continue;
        const int a = child->FindAttr(attribute);
        if (a >= 0 && child->AttrText(static_cast<size_t>(a)) == value) found = child;
      }
      node = found;
    } else {
      node = node->FirstElement(step);
    }
  }
  return node;
}

// ---------------------------------------------------------------------------------------
// TXMLStorage

IHierStoragePtr TXMLStorage::StorageFor(TXmlNode* node) {
  if (!node) return nullptr;
  if (node == FNode) return shared_from_this();
  auto storage = std::make_shared<TXMLStorage>();
  storage->SetNode(node, FDocument);
  return storage;
}

void TXMLStorage::SetNode(TXmlNode* node, std::shared_ptr<TXmlDocument> document) {
  FDocument = std::move(document);
  FNode = node;
  FHasSelection = false;
  FSelection.clear();
}

void TXMLStorage::Detach() {
  SetNode(nullptr, nullptr);
}

const std::vector<TXmlNode*>& TXMLStorage::Select(const std::string& name) {
  if (FHasSelection && FSelectionName == name && FSelectionGeneration == FDocument->Generation())
    return FSelection;
  FSelection.clear();
  FHasSelection = false;
  if (!FNode) return FSelection;
  if (name.empty()) {
    for (TXmlNode* child = FNode->FirstChild(); child; child = child->Next()) FSelection.push_back(child);
  } else if (IsXmlName(name)) {
    for (TXmlNode* child = FNode->FirstChild(); child; child = child->Next())
      if (child->Kind() == TXmlNodeKind::Element && child->Name() == name) FSelection.push_back(child);
  } else if (name.back() == '*') {
    std::string_view base(name.data(), name.size() - 1);
    if (!base.empty() && base.back() == '/') base.remove_suffix(1);
    TXmlNode* parent = base.empty() ? FNode : SelectXmlNode(FNode, base);
    if (parent)
      for (TXmlNode* child = parent->FirstChild(); child; child = child->Next())
        if (child->Kind() == TXmlNodeKind::Element) FSelection.push_back(child);
  }
  FSelectionName = name;
  FSelectionGeneration = FDocument->Generation();
  FHasSelection = true;
  return FSelection;
}

TXmlNode* TXMLStorage::FirstSelected(const std::string& name) {
  const auto& selection = Select(name);
  return selection.empty() ? nullptr : selection.front();
}

std::string TXMLStorage::GetName() {
  return FNode ? FNode->Name() : std::string();
}

int TXMLStorage::GetParamCount() {
  return FNode ? static_cast<int>(FNode->AttrCount()) : 0;
}

std::string TXMLStorage::GetParamName(int index) {
  if (!FNode || index < 0 || static_cast<size_t>(index) >= FNode->AttrCount()) return {};
  return FNode->AttrName(static_cast<size_t>(index));
}

std::string TXMLStorage::GetParamValueByIndex(int index, const TXmlValue& defaultValue) {
  if (!FNode || index < 0 || static_cast<size_t>(index) >= FNode->AttrCount()) return defaultValue.AsString();
  return FNode->AttrText(static_cast<size_t>(index));
}

std::string TXMLStorage::GetParamValue(const std::string& name, const TXmlValue& defaultValue) {
  const int index = FNode ? FNode->FindAttr(name) : -1;
  return index >= 0 ? FNode->AttrText(static_cast<size_t>(index)) : defaultValue.AsString();
}

namespace {
// The text a value is stored as: ANSI, or wide where the code page cannot hold it.
TXmlValue StoredTextOf(const TXmlValue& value) {
  if (value.Kind() == TXmlValueKind::WideString && !IsAnsiRepresentable(value.WideText())) return value;
  return TXmlValue(value.AsString());
}

bool WideTextOf(const TXmlStoredValue& stored, std::wstring& text) {
  if (stored.Kind != TXmlValueKind::WideString) return false;
  std::wstring wide = TXmlDocument::Materialise(stored).WideText();
  if (IsAnsiRepresentable(wide)) return false;
  text = std::move(wide);
  return true;
}
}  // namespace

std::string GetParamText(IHierStorage& node, const std::string& name, const std::string& def) {
  // An ANSI text that would read as holding a reference is the text it is.
  const auto fromAnsi = [](std::string text) {
    return text.find("&#") == std::string::npos ? text : WideToAnsiText(AnsiToWide(text));
  };
  if (auto* xml = dynamic_cast<IXMLHierStorage*>(&node)) {
    const TXmlNode* element = xml->GetNode();
    const int index = element ? element->FindAttr(name) : -1;
    if (index < 0) return def;
    const TXmlStoredValue& stored = element->AttrStored(static_cast<size_t>(index));
    if (stored.Kind == TXmlValueKind::WideString) return WideToAnsiText(TXmlDocument::Materialise(stored).WideText());
    return fromAnsi(element->AttrText(static_cast<size_t>(index)));
  }
  const int count = node.GetParamCount();
  for (int i = 0; i < count; ++i) {
    if (node.GetParamName(i) != name) continue;
    std::wstring wide;
    if (node.GetParamWideText(i, wide)) return WideToAnsiText(wide);
    return fromAnsi(node.GetParamValueByIndex(i, TXmlValue(def)));
  }
  return def;
}

void TXMLStorage::SetParamValueByIndex(int index, const TXmlValue& value) {
  if (!FNode || index < 0 || static_cast<size_t>(index) >= FNode->AttrCount()) return;
  FNode->SetAttrValue(static_cast<size_t>(index), StoredTextOf(value));
}

void TXMLStorage::SetParamValue(const std::string& name, const TXmlValue& value) {
  if (FNode) FNode->SetAttr(name, StoredTextOf(value));
}

void TXMLStorage::DeleteParam(const std::string& name) {
  if (FNode) FNode->RemoveAttr(name);
}

bool TXMLStorage::GetParamWideText(int index, std::wstring& text) {
  if (!FNode || index < 0 || static_cast<size_t>(index) >= FNode->AttrCount()) return false;
  return WideTextOf(FNode->AttrStored(static_cast<size_t>(index)), text);
}

bool TXMLStorage::GetWideValue(std::wstring& text) {
  if (!FNode) return false;
  // An element with children has a joined text, which is ANSI.
  if (!FNode->HasChildren()) return WideTextOf(FNode->StoredValue(), text);
  const TXmlNode* only = FNode->FirstChild();
  return FNode->ChildCount() == 1 && only->Kind() == TXmlNodeKind::Text && WideTextOf(only->StoredValue(), text);
}

IHierStoragePtr TXMLStorage::AddChild(const std::string& name) {
  if (!FNode) return nullptr;
  TXmlNode* child = FDocument->CreateElement(name);
  FNode->AppendChild(child);
  return StorageFor(child);
}

int TXMLStorage::GetChildCount(const std::string& name) {
  return static_cast<int>(Select(name).size());
}

IHierStoragePtr TXMLStorage::GetChild(const std::string& name, int index) {
  const auto& selection = Select(name);
  if (index < 0 || static_cast<size_t>(index) >= selection.size()) return nullptr;
  return StorageFor(selection[static_cast<size_t>(index)]);
}

IHierStoragePtr TXMLStorage::FindChild(const std::string& path) {
  return StorageFor(SelectXmlNode(FNode, path));
}

std::string TXMLStorage::GetValue() {
  return FNode ? FNode->Text() : std::string();
}

void TXMLStorage::SetValue(const TXmlValue& value) {
  if (!FNode) return;
  FNode->RemoveAllChildren();
  FNode->SetValue(StoredTextOf(value));
}

TXmlValue TXMLStorage::GetChildValue(const std::string& name) {
  TXmlNode* child = FirstSelected(name);
  return child ? TXmlValue(child->Text()) : TXmlValue();
}

void TXMLStorage::SetChildValue(const std::string& name, const TXmlValue& value) {
  TXmlNode* child = FirstSelected(name);
  IHierStoragePtr storage = child ? StorageFor(child) : AddChild(name);
  if (storage) storage->SetValue(value);
}

bool TXMLStorage::AddChildCopy(const IHierStoragePtr& source) {
  auto* xml = dynamic_cast<IXMLHierStorage*>(source.get());
  if (!xml || !FNode || !xml->GetNode()) return false;
  FNode->AppendChild(FDocument->ImportNode(*xml->GetNode()));
  return true;
}

bool TXMLStorage::InsertChildCopy(const IHierStoragePtr& source, const std::string& path) {
  auto* xml = dynamic_cast<IXMLHierStorage*>(source.get());
  if (!xml || !FNode || !xml->GetNode()) return false;
  TXmlNode* copy = FDocument->ImportNode(*xml->GetNode());
  FNode->InsertBefore(copy, SelectXmlNode(FNode, path));
  return true;
}

void TXMLStorage::DeleteChild(const IHierStoragePtr& child) {
  auto* xml = dynamic_cast<IXMLHierStorage*>(child.get());
  if (xml && FNode) FNode->RemoveChild(xml->GetNode());
}

std::string TXMLStorage::GetXML() {
  return FNode ? FNode->GetXML() : std::string();
}

std::string TXMLStorage::GetContent() {
  if (!FNode) return {};
  const TXmlNode* first = FNode->FirstChild();
  if (!first || (FNode->ChildCount() == 1 && first->Kind() == TXmlNodeKind::Text)) return GetValue();
  std::string xml;
  for (const TXmlNode* child = first; child; child = child->Next()) xml += child->GetXML();
  return xml;
}

void TXMLStorage::SetContent(const TXmlValue& value) {
  if (!FNode) return;
  const std::string text = value.AsString();
  std::shared_ptr<TXmlDocument> parsed;
  try {
    parsed = LoadXmlFromBuffer(text);
  } catch (const std::exception&) {
    parsed = nullptr;  // not XML: stored as the value
  }
  if (parsed && parsed->DocumentElement()) {
    FNode->AppendChild(FDocument->ImportNode(*parsed->DocumentElement()));
    return;
  }
  SetValue(TXmlValue(text));
}

TXmlValue TXMLStorage::GetChildContent(const std::string& name) {
  TXmlNode* child = FirstSelected(name);
  if (!child) return TXmlValue();
  return TXmlValue(StorageFor(child)->GetContent());
}

void TXMLStorage::SetChildContent(const std::string& name, const TXmlValue& value) {
  TXmlNode* child = FirstSelected(name);
  IHierStoragePtr storage = child ? StorageFor(child) : AddChild(name);
  if (storage) storage->SetContent(value);
}

IHierStoragePtr TXMLStorage::FindByPath(const std::string& path, const std::string& preferredChildPath) {
  if (path.empty()) return shared_from_this();
  TXmlNode* node = FNode;
  size_t start = 0;
  while (node) {
    size_t end = path.find('/', start);
    const bool last = end == std::string::npos;
    if (last) end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    TXmlNode* found = nullptr;
    if (!preferredChildPath.empty())
      if (TXmlNode* preferred = SelectXmlNode(node, preferredChildPath))
        found = MatchChild(preferred, segment);
    if (!found) found = MatchChild(node, segment);
    node = found;
    if (last) break;
    start = end + 1;
  }
  return StorageFor(node);
}

bool TXMLStorage::CreateNew(const std::string& rootName) {
  try {
    Detach();
    auto document = std::make_shared<TXmlDocument>();
    TXmlNode* root = document->CreateElement(rootName);
    document->DocumentNode()->AppendChild(root);
    SetNode(root, std::move(document));
    return true;
  } catch (...) {
    return false;
  }
}

bool TXMLStorage::LoadFromFile(const std::string& path) {
  return LoadDocument([&] { return LoadXmlFromFile(path); });
}

bool TXMLStorage::LoadFromString(const std::string& text) {
  return LoadDocument([&] { return LoadXmlFromBuffer(text); });
}

bool TXMLStorage::LoadDocument(const std::function<std::shared_ptr<TXmlDocument>()>& load) {
  try {
    Detach();
    auto document = load();
    if (!document) return false;
    TXmlNode* root = document->DocumentElement();
    SetNode(root, std::move(document));
    return true;
  } catch (...) {
    return false;
  }
}

bool TXMLStorage::LoadObject(IPersistObject* object) {
  if (object) object->Load(shared_from_this());
  return true;
}

bool TXMLStorage::SaveObject(IPersistObject* object) {
  if (object) object->Save(shared_from_this());
  return true;
}

namespace {
std::string AnsiToUtf8(const std::string& ansi) {
  if (IsAscii(ansi)) return ansi;
  return UTF8Encode(StorageAnsiToWide(ansi));
}
}  // namespace

bool TXMLStorage::SaveToFile(const std::string& path, bool binary) {
  if (!FDocument) return false;
  try {
    auto stream = OpenConfigStream(path, false);
    if (!stream) return false;  // the built-in data is never written
    if (binary) {
      FDocument->SaveBinary(*stream, 0);
    } else {
      const std::string text = AnsiToUtf8(FDocument->GetXML(true));
      stream->WriteBuffer(text.data(), text.size());
    }
    return stream->Commit();
  } catch (...) {
    return false;
  }
}

bool TXMLStorage::SaveToString(std::string& text) {
  if (!FDocument) return false;
  try {
    text = AnsiToUtf8(FDocument->GetXML(true));
  } catch (const EXmlWriteError&) {
    return false;  // a name the text form cannot hold
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Loading routines

std::shared_ptr<TXmlDocument> LoadXmlFromBuffer(std::string_view buffer) {
  // Compared as zero-terminated texts: the signature must be followed by a zero byte, as
  // the options word 0 that the system always writes begins with one.
  const std::string_view head = buffer.substr(0, std::min(buffer.size(), kBinaryXmlSignature.size() + 1));
  const std::string_view untilZero = head.substr(0, head.find('\0'));
  if (untilZero == kBinaryXmlSignature) {
    if (buffer.empty()) return nullptr;
    auto document = std::make_shared<TXmlDocument>();
    document->LoadFromText(buffer);
    return document;
  }

  std::string_view text = buffer.substr(0, buffer.find('\0'));
  std::string converted;
  if (SameTextAscii(DeclaredEncoding(text), "utf-8") && !IsAscii(text)) {
    // A byte-order mark is no part of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::wstring wide = UTF8Decode(text);
    // Text that is not valid UTF-8 was written in the ANSI code page: read it as such
    // rather than losing the whole document. Characters the code page cannot hold go to the
    // parser as references: values keep them as wide text.
    if (!wide.empty() || text.empty()) {
      converted = WideToAnsiWithReferences(wide);
      text = converted;
    }
  }
  auto document = std::make_shared<TXmlDocument>();
  document->LoadXML(text);
  return document;
}

std::shared_ptr<TXmlDocument> LoadXmlFromFile(const std::string& path) {
  auto stream = OpenConfigStream(path);
  if (!stream) return nullptr;
  try {
    const int64_t size = stream->Size();
    std::string buffer;
    if (size > 0) {
      buffer.resize(static_cast<size_t>(size));
      stream->ReadBuffer(buffer.data(), buffer.size());
    }
    return LoadXmlFromBuffer(buffer);
  } catch (const std::exception& e) {
    throw EStorageError("Cannot open " + FileNameOnly(path) + " file: \r\n" + e.what());
  }
}

namespace {
// A storage for the root of a loaded document; none without a document.
IHierStoragePtr RootStorage(std::shared_ptr<TXmlDocument> document) {
  if (!document) return nullptr;
  auto storage = std::make_shared<TXMLStorage>();
  storage->SetNode(document->DocumentElement(), document);
  return storage;
}
}  // namespace

IHierStoragePtr LoadStorageFromFile(const std::string& path) {
  return RootStorage(LoadXmlFromFile(path));
}

IHierStoragePtr LoadStorageFromString(const std::string& text) {
  return RootStorage(LoadXmlFromBuffer(text));
}

IStorageFilePtr CreateStorageFile(const std::string& rootName) {
  auto storage = std::make_shared<TXMLStorage>();
  if (!storage->CreateNew(rootName)) return nullptr;
  return storage;
}

// ---------------------------------------------------------------------------------------
// Text conversions

std::wstring StorageAnsiToWide(std::string_view text) {
  return text.empty() ? std::wstring() : AnsiToWide(text);
}

std::string StorageWideToAnsi(std::wstring_view text) {
  return text.empty() ? std::string() : WideToAnsi(text);
}

int64_t UnicodeToUtf8(char* dest, size_t maxDestBytes, const wchar_t* source, size_t sourceChars) {
  if (!source) return 0;
  size_t count = 0;
  size_t i = 0;
  if (dest) {
    if (maxDestBytes == 0) return 0;
    while (i < sourceChars && count < maxDestBytes) {
      const auto c = static_cast<uint32_t>(static_cast<uint16_t>(source[i++]));
      if (c <= 0x7F) {
        dest[count++] = static_cast<char>(c);
      } else if (c > 0x7FF) {
        if (count + 3 > maxDestBytes) break;
        dest[count] = static_cast<char>(0xE0 | (c >> 12));
        dest[count + 1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        dest[count + 2] = static_cast<char>(0x80 | (c & 0x3F));
        count += 3;
      } else {
        if (count + 2 > maxDestBytes) break;
        dest[count] = static_cast<char>(0xC0 | (c >> 6));
        dest[count + 1] = static_cast<char>(0x80 | (c & 0x3F));
        count += 2;
      }
    }
    if (count >= maxDestBytes) count = maxDestBytes - 1;
    dest[count] = '\0';
  } else {
    while (i < sourceChars) {
      const auto c = static_cast<uint32_t>(static_cast<uint16_t>(source[i++]));
      count += c > 0x7FF ? 3 : (c > 0x7F ? 2 : 1);
    }
  }
  return static_cast<int64_t>(count) + 1;
}

int64_t Utf8ToUnicode(wchar_t* dest, size_t maxDestChars, const char* source, size_t sourceBytes) {
  if (!source) return 0;
  size_t count = 0;
  size_t i = 0;
  auto byteAt = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(source[k])); };
  const size_t limit = dest ? maxDestChars : SIZE_MAX;
  if (dest && maxDestChars == 0) return 0;
  while (i < sourceBytes && count < limit) {
    uint32_t wc = byteAt(i++);
    if (wc >= 0xF0) {
      // Four bytes: a character beyond the first 64 K, as a surrogate pair. Other lead bytes
      // from 0xF8 up and values out of range are no UTF-8.
      if (wc >= 0xF8 || sourceBytes - i < 3) return -1;
      uint32_t cp = wc & 0x07;
      for (int k = 0; k < 3; ++k) {
        const uint32_t c = byteAt(i++);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
      }
      if (cp < 0x10000 || cp > 0x10FFFF) return -1;
      if (dest && count + 3 > limit) break;  // both halves and the closing zero, or none
      if (dest) {
        dest[count] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        dest[count + 1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      count += 2;
      continue;
    }
    if (wc & 0x80) {
      if (i >= sourceBytes) return -1;  // a sequence cut short
      wc &= 0x3F;
      if (wc & 0x20) {
        const uint32_t c = byteAt(i++);
        if ((c & 0xC0) != 0x80) return -1;
        if (i >= sourceBytes) return -1;
        wc = (wc << 6) | (c & 0x3F);
      }
      const uint32_t c = byteAt(i++);
      if ((c & 0xC0) != 0x80) return -1;
      if (dest) dest[count] = static_cast<wchar_t>(((wc << 6) | (c & 0x3F)) & 0xFFFF);
    } else if (dest) {
      dest[count] = static_cast<wchar_t>(wc);
    }
    ++count;
  }
  if (dest) {
    if (count >= maxDestChars) count = maxDestChars - 1;
    dest[count] = L'\0';
  }
  return static_cast<int64_t>(count) + 1;
}

std::string UTF8Encode(std::wstring_view text) {
  if (text.empty()) return {};
  std::string result(text.size() * 3, '\0');
  // The string's terminator is room for the closing zero byte.
  const int64_t n = UnicodeToUtf8(result.data(), result.size() + 1, text.data(), text.size());
  if (n <= 0) return {};
  result.resize(static_cast<size_t>(n - 1));
  return result;
}

std::wstring UTF8Decode(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return {};
  std::wstring result(text.size(), L'\0');
  const int64_t n = Utf8ToUnicode(result.data(), result.size() + 1, text.data(), text.size());
  if (n <= 0) return {};
  result.resize(static_cast<size_t>(n - 1));
  return result;
}
