// The hierarchical storage through which the model loads and saves itself: a tree of named
// nodes with named text parameters, a text value and named children, over an XML document
// read from the binary form or from XML text and written back in either form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/PersistenceService.h"
#include "support/XmlDocument.h"

// Both spellings are in use.
using PHierStorage = IHierStoragePtr;

// A loading failure: "Cannot open <file> file: " CR LF and the reading error.
class EStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parameter values go in as typed values and are stored as their text; they come out as
// text. Text is kept in the ANSI code page; a wide text that the code page cannot hold is kept
// as wide text, and the Wide getters give it back exactly. Index arguments count from 0.
class IHierStorage {
 public:
  virtual ~IHierStorage() = default;

  virtual std::string GetName() = 0;
  virtual int GetParamCount() = 0;
  virtual std::string GetParamName(int index) = 0;
  virtual std::string GetParamValueByIndex(int index, const TXmlValue& defaultValue) = 0;
  virtual std::string GetParamValue(const std::string& name, const TXmlValue& defaultValue) = 0;
  virtual void SetParamValueByIndex(int index, const TXmlValue& value) = 0;
  virtual void SetParamValue(const std::string& name, const TXmlValue& value) = 0;
  virtual void DeleteParam(const std::string& name) = 0;
  // True with the text when the parameter (or the value) is wide text that the ANSI code page
  // cannot hold; false otherwise, and the text getters above give it exactly.
  virtual bool GetParamWideText(int index, std::wstring& text) = 0;
  virtual bool GetWideValue(std::wstring& text) = 0;
  // Children are selected by name: "" selects every child node, an XML name the child
  // elements of that name, a path ending in "*" the children of the node the path finds.
  virtual IHierStoragePtr AddChild(const std::string& name) = 0;
  virtual int GetChildCount(const std::string& name) = 0;
  virtual IHierStoragePtr GetChild(const std::string& name, int index) = 0;
  virtual IHierStoragePtr FindChild(const std::string& path) = 0;
  virtual std::string GetValue() = 0;
  virtual void SetValue(const TXmlValue& value) = 0;
  // An empty value when there is no such child.
  virtual TXmlValue GetChildValue(const std::string& name) = 0;
  virtual void SetChildValue(const std::string& name, const TXmlValue& value) = 0;
  virtual bool AddChildCopy(const IHierStoragePtr& source) = 0;
  virtual bool InsertChildCopy(const IHierStoragePtr& source, const std::string& path) = 0;
  virtual void DeleteChild(const IHierStoragePtr& child) = 0;
  virtual std::string GetXML() = 0;
  virtual std::string GetContent() = 0;
  virtual void SetContent(const TXmlValue& value) = 0;
  virtual TXmlValue GetChildContent(const std::string& name) = 0;
  virtual void SetChildContent(const std::string& name, const TXmlValue& value) = 0;
  virtual IHierStoragePtr FindByPath(const std::string& path, const std::string& preferredChildPath) = 0;
};

// IHierStorage with access to the XML node behind it.
class IXMLHierStorage : public IHierStorage {
 public:
  virtual void SetNode(TXmlNode* node, std::shared_ptr<TXmlDocument> document) = 0;
  virtual void Detach() = 0;
  virtual TXmlNode* GetNode() = 0;
};

// Loading and saving a whole document.
class IStorageFile {
 public:
  virtual ~IStorageFile() = default;
  virtual bool CreateNew(const std::string& rootName) = 0;
  virtual bool LoadFromFile(const std::string& path) = 0;
  virtual bool LoadFromString(const std::string& text) = 0;
  virtual bool LoadObject(IPersistObject* object) = 0;
  // False when nothing was stored: no document, a "res:" path, a file that cannot be written.
  virtual bool SaveToFile(const std::string& path, bool binary) = 0;
  // False without a document or when a name cannot be written as XML text.
  virtual bool SaveToString(std::string& text) = 0;
  virtual bool SaveObject(IPersistObject* object) = 0;
};
using IStorageFilePtr = std::shared_ptr<IStorageFile>;

// One element of a document; the storages handed out for its children share the document,
// which lives as long as any of them. Create it with std::make_shared.
class TXMLStorage final : public IXMLHierStorage,
                          public IStorageFile,
                          public std::enable_shared_from_this<TXMLStorage> {
 public:
  TXMLStorage() = default;

  std::string GetName() override;
  int GetParamCount() override;
  std::string GetParamName(int index) override;
  std::string GetParamValueByIndex(int index, const TXmlValue& defaultValue) override;
  std::string GetParamValue(const std::string& name, const TXmlValue& defaultValue) override;
  void SetParamValueByIndex(int index, const TXmlValue& value) override;
  void SetParamValue(const std::string& name, const TXmlValue& value) override;
  void DeleteParam(const std::string& name) override;
  bool GetParamWideText(int index, std::wstring& text) override;
  bool GetWideValue(std::wstring& text) override;
  IHierStoragePtr AddChild(const std::string& name) override;
  int GetChildCount(const std::string& name) override;
  IHierStoragePtr GetChild(const std::string& name, int index) override;
  IHierStoragePtr FindChild(const std::string& path) override;
  std::string GetValue() override;
  void SetValue(const TXmlValue& value) override;
  TXmlValue GetChildValue(const std::string& name) override;
  void SetChildValue(const std::string& name, const TXmlValue& value) override;
  bool AddChildCopy(const IHierStoragePtr& source) override;
  bool InsertChildCopy(const IHierStoragePtr& source, const std::string& path) override;
  void DeleteChild(const IHierStoragePtr& child) override;
  std::string GetXML() override;
  std::string GetContent() override;
  void SetContent(const TXmlValue& value) override;
  TXmlValue GetChildContent(const std::string& name) override;
  void SetChildContent(const std::string& name, const TXmlValue& value) override;
  IHierStoragePtr FindByPath(const std::string& path, const std::string& preferredChildPath) override;

  void SetNode(TXmlNode* node, std::shared_ptr<TXmlDocument> document) override;
  void Detach() override;
  TXmlNode* GetNode() override { return FNode; }
  const std::shared_ptr<TXmlDocument>& GetDocument() const { return FDocument; }

  bool CreateNew(const std::string& rootName) override;
  bool LoadFromFile(const std::string& path) override;
  bool LoadFromString(const std::string& text) override;
  bool LoadObject(IPersistObject* object) override;
  bool SaveToFile(const std::string& path, bool binary) override;
  bool SaveToString(std::string& text) override;
  bool SaveObject(IPersistObject* object) override;

 private:
  // Replaces the content with a loaded document; false when loading fails or finds nothing.
  bool LoadDocument(const std::function<std::shared_ptr<TXmlDocument>()>& load);
  IHierStoragePtr StorageFor(TXmlNode* node);
  const std::vector<TXmlNode*>& Select(const std::string& name);
  TXmlNode* FirstSelected(const std::string& name);

  std::shared_ptr<TXmlDocument> FDocument;
  TXmlNode* FNode = nullptr;
  // The cached child selection; a structural change of the document makes it stale.
  std::string FSelectionName;
  std::vector<TXmlNode*> FSelection;
  uint64_t FSelectionGeneration = 0;
  bool FHasSelection = false;
};

// The node that a path finds below a node: a plain name gives the first child element of
// that name; otherwise "/"-separated steps of "..", "name[attr=value]" or a name.
TXmlNode* SelectXmlNode(TXmlNode* from, std::string_view path);

// A document from a buffer: binary when it begins with the binary signature (followed by a
// zero byte, as every file the system writes), otherwise XML text, UTF-8 unless its XML
// declaration names another encoding. Null for an empty binary buffer. Throws the reading
// or parsing error.
std::shared_ptr<TXmlDocument> LoadXmlFromBuffer(std::string_view buffer);
// Null when the path does not open; loading errors come as EStorageError.
std::shared_ptr<TXmlDocument> LoadXmlFromFile(const std::string& path);
IHierStoragePtr LoadStorageFromFile(const std::string& path);
IHierStoragePtr LoadStorageFromString(const std::string& text);

// A node's attribute as the model holds text (names are keys in this form): ANSI, with character
// references for what the code page cannot hold (WideToAnsiText). An ANSI value that would read
// as holding a reference is taken as the text it is. The default when the node has no such
// attribute.
std::string GetParamText(IHierStorage& node, const std::string& name, const std::string& def);
IStorageFilePtr CreateStorageFile(const std::string& rootName);

std::wstring StorageAnsiToWide(std::string_view text);
std::string StorageWideToAnsi(std::wstring_view text);

// UTF-16 units to UTF-8 bytes (each unit on its own); returns bytes written + 1, 0 without
// a source. A null destination only counts.
int64_t UnicodeToUtf8(char* dest, size_t maxDestBytes, const wchar_t* source, size_t sourceChars);
// UTF-8 bytes to UTF-16 units (a four-byte sequence to a surrogate pair); returns units
// written + 1, 0 without a source, -1 for a missing or malformed continuation byte or a
// four-byte sequence out of range. A null destination only counts.
int64_t Utf8ToUnicode(wchar_t* dest, size_t maxDestChars, const char* source, size_t sourceBytes);
std::string UTF8Encode(std::wstring_view text);
// Decodes the bytes up to the first zero byte; empty when they are not valid.
std::wstring UTF8Decode(std::string_view text);
