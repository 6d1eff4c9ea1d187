// The in-memory XML document under the configuration storage: node kinds, the name table
// with its hash index, typed values, and the XML text form (read by our own parser, written by
// GetXML). The binary form of the same document is in BinXml.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class TStream;
class TBinXmlReader;
class TBinXmlWriter;
class TXmlDocument;

// Deeper documents are refused when read: every walk over a tree is recursive.
inline constexpr int kMaxXmlDepth = 256;

// More distinct names in one XML text are refused when read: names stay in the process-wide
// table, which a single hostile file must not fill for every later document.
inline constexpr size_t kMaxXmlDocumentNames = 65536;

// A failure while parsing XML text.
class EXmlParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document that cannot be written as XML text (a name the parser would not read back).
class EXmlWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Type codes of the typed values, as the binary form stores them.
enum class TXmlValueKind : uint16_t {
  Empty = 0,
  Null = 1,
  Int16 = 2,
  Int32 = 3,
  Single = 4,
  Double = 5,
  Currency = 6,  // 64-bit integer scaled by 10000
  Date = 7,      // days since 1899-12-30
  WideString = 8,
  Boolean = 11,
  Byte = 17,
  AnsiString = 256,
  ByteArray = 8209,
};

bool IsKnownXmlValueKind(uint16_t code);

// A typed value (the variant of attributes, element values and text nodes).
class TXmlValue {
 public:
  TXmlValue() noexcept {}
  TXmlValue(bool value) noexcept : FKind(TXmlValueKind::Boolean) { FNumber.Int = value ? -1 : 0; }
  // Integers become 32-bit values, or doubles when they do not fit.
  // clang-format off
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  TXmlValue(T value) noexcept {
    // clang-format on
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      FKind = TXmlValueKind::Int32;
      FNumber.Int = value;
    } else if (static_cast<long double>(value) >= INT32_MIN && static_cast<long double>(value) <= INT32_MAX) {
      FKind = TXmlValueKind::Int32;
      FNumber.Int = static_cast<int64_t>(value);
    } else {
      FKind = TXmlValueKind::Double;
      FNumber.Double = static_cast<double>(value);
    }
  }
  TXmlValue(double value) noexcept : FKind(TXmlValueKind::Double) { FNumber.Double = value; }
  TXmlValue(const char* text) : FKind(TXmlValueKind::AnsiString), FText(text ? text : "") {}
  TXmlValue(std::string_view text) : FKind(TXmlValueKind::AnsiString), FText(text) {}
  TXmlValue(const std::string& text) : FKind(TXmlValueKind::AnsiString), FText(text) {}
  TXmlValue(std::string&& text) noexcept : FKind(TXmlValueKind::AnsiString), FText(std::move(text)) {}

  static TXmlValue Null();
  static TXmlValue Int16(int16_t value);
  static TXmlValue Int32(int32_t value);
  static TXmlValue Single(float value);
  static TXmlValue Double(double value);
  static TXmlValue Currency(int64_t scaledBy10000);
  static TXmlValue Date(double days);
  static TXmlValue Boolean(bool value);
  // A Boolean word as stored: 0 false, anything else true (-1 when written by the system).
  static TXmlValue BooleanWord(int16_t raw);
  static TXmlValue Byte(uint8_t value);
  static TXmlValue Wide(std::wstring_view text);
  static TXmlValue Ansi(std::string text);
  static TXmlValue ByteArray(std::string bytes);

  TXmlValueKind Kind() const noexcept { return FKind; }
  bool IsEmpty() const noexcept { return FKind == TXmlValueKind::Empty; }

  // Payloads by kind: integers (Int16, Int32, Byte, Boolean as 0/-1, Currency scaled),
  // floating point (Single, Double, Date), bytes (AnsiString, ByteArray), wide text.
  int64_t IntegerValue() const noexcept { return FNumber.Int; }
  double DoubleValue() const noexcept { return FNumber.Double; }
  float SingleValue() const noexcept { return FNumber.Single; }
  const std::string& Bytes() const noexcept { return FText; }
  std::wstring WideText() const;

  // The value as ANSI text, whatever its kind (the storage layer hands out only text).
  std::string AsString() const;

  bool operator==(const TXmlValue& other) const noexcept;

 private:
  friend class TXmlDocument;
  static TXmlValue OfInteger(TXmlValueKind kind, int64_t value) noexcept;
  TXmlValueKind FKind = TXmlValueKind::Empty;
  union {
    int64_t Int;
    double Double;
    float Single;
  } FNumber{0};
  std::string FText;  // AnsiString and ByteArray bytes; WideString as UTF-16 units, 2 bytes each
};

// Names of elements, attributes and instruction targets, shared by index. A new table has
// five names first: "#text" 0, "#cdata-section" 1, "#comment" 2, "#document" 3, "xml" 4.
class TXmlNameTable {
 public:
  static constexpr uint32_t kDefaultBuckets = 4096;

  // The process-wide table is used by several threads: adding and looking up lock it,
  // reading a name by its index does not.
  explicit TXmlNameTable(uint32_t bucketCount = kDefaultBuckets, bool threadShared = false);
  TXmlNameTable(const TXmlNameTable&) = delete;
  TXmlNameTable& operator=(const TXmlNameTable&) = delete;

  // The table of documents created new or parsed from text.
  static const std::shared_ptr<TXmlNameTable>& Global();
  // A table that the binary reader is about to fill (Read sets names and buckets).
  static std::shared_ptr<TXmlNameTable> ForReading();

  static uint32_t Hash(std::string_view name) noexcept;

  // Lookup-or-add; an empty name gives -1 and adds nothing.
  int32_t NameToIndex(std::string_view name);
  // Lookup only; -1 when absent.
  int32_t Find(std::string_view name) const;
  // The empty name for an index outside the table. The reference stays valid while the
  // table lives.
  const std::string& IndexToName(int32_t index) const noexcept {
    if (index < 0 || static_cast<uint32_t>(index) >= FCount.load(std::memory_order_acquire))
      return EmptyName();
    return FSegments[static_cast<uint32_t>(index) >> kSegmentBits]
                    [static_cast<uint32_t>(index) & kSegmentMask];
  }

  int32_t Count() const noexcept { return static_cast<int32_t>(FCount.load(std::memory_order_acquire)); }
  uint32_t BucketCount() const;

  // The binary form's name-table section.
  void Write(TBinXmlWriter& writer) const;
  void Read(TBinXmlReader& reader);

 private:
  // Names live in segments that never move, so that a name read by its index stays valid
  // while others are added; the shared table reserves its segment list up front.
  static constexpr uint32_t kSegmentBits = 10;
  static constexpr uint32_t kSegmentMask = (1u << kSegmentBits) - 1;
  static constexpr uint32_t kSharedSegments = 4096;
  static const std::string& EmptyName() noexcept;

  struct TUnfilled {};
  explicit TXmlNameTable(TUnfilled) : FShared(false) {}
  int32_t FindUnlocked(std::string_view name, uint32_t hash) const;
  int32_t AddUnlocked(std::string_view name);
  void AppendName(std::string_view name);
  void ClearNames();
  void ResetBuckets(size_t count);
  void AppendToBucket(size_t bucket, int32_t index);
  void IndexAgain();

  // Each bucket is a chain of entries in the order added: FHeads/FTails hold the first and
  // last entry of a bucket (-1 when empty), FEntries the name index and the next entry.
  struct TEntry {
    int32_t Index;
    int32_t Next;
  };
  const bool FShared;
  mutable std::mutex FLock;
  std::vector<std::unique_ptr<std::string[]>> FSegments;
  std::atomic<uint32_t> FCount{0};
  std::vector<int32_t> FHeads;
  std::vector<int32_t> FTails;
  std::vector<TEntry> FEntries;
};

enum class TXmlNodeKind : uint8_t {
  Element = 1,
  Text = 3,
  CData = 4,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
};

// A value as a node holds it: kind and payload, its bytes kept by the document (text bytes
// for ANSI strings and byte arrays, UTF-16LE bytes for wide strings).
struct TXmlStoredValue {
  TXmlValueKind Kind = TXmlValueKind::Empty;
  uint32_t Length = 0;  // bytes, or UTF-16 units for a wide string
  union {
    int64_t Int;
    double Double;
    float Single;
    const char* Bytes;
  } Payload{0};
};

struct TXmlStoredAttr {
  int32_t NameIndex;
  TXmlStoredValue Value;
};

// A node lives in its document's storage until the document goes: a node taken out of the
// tree stays valid for whoever still points at it.
class TXmlNode {
 public:
  TXmlNodeKind Kind() const noexcept { return FKind; }
  TXmlDocument& Document() const noexcept { return *FDocument; }
  int32_t NameIndex() const noexcept { return FNameIndex; }
  // Element name or instruction target; "#text", "#cdata-section", "#comment", "#document"
  // for the other kinds.
  const std::string& Name() const noexcept;

  TXmlNode* Parent() const noexcept { return FParent; }
  TXmlNode* FirstChild() const noexcept { return FFirstChild; }
  TXmlNode* LastChild() const noexcept { return FFirstChild ? FFirstChild->FPrevious : nullptr; }
  TXmlNode* Next() const noexcept { return FNext; }
  TXmlNode* Previous() const noexcept { return !FParent || FParent->FFirstChild == this ? nullptr : FPrevious; }
  size_t ChildCount() const noexcept { return FChildCount; }
  bool HasChildren() const noexcept { return FFirstChild != nullptr; }
  TXmlNode* FirstElement(std::string_view name = {}) const;

  // Own value of an element; the value of a text node; the text of CDATA sections,
  // comments and the data of instructions (ANSI strings).
  TXmlValueKind ValueKind() const noexcept { return FValueKind; }
  TXmlValue Value() const;
  std::string ValueText() const;  // the value as text
  void SetValue(const TXmlValue& value);
  TXmlStoredValue StoredValue() const noexcept {
    TXmlStoredValue value;
    value.Kind = FValueKind;
    value.Length = FValueLength;
    std::memcpy(&value.Payload, &FValuePayload, sizeof value.Payload);
    return value;
  }

  size_t AttrCount() const noexcept {
    if (FAttrMode != TAttrMode::Stored) return AttrCountInPlace();
    return FAttrs ? Head(FAttrs).Count : 0;
  }
  int32_t AttrNameIndex(size_t index) const noexcept { return Attr(index).NameIndex; }
  const std::string& AttrName(size_t index) const noexcept;
  TXmlValue AttrValue(size_t index) const;
  std::string AttrText(size_t index) const;
  TXmlStoredValue AttrStored(size_t index) const noexcept { return Attr(index).Value; }
  void SetAttrValue(size_t index, const TXmlValue& value);
  int FindAttr(std::string_view name) const noexcept;  // -1 when absent
  std::optional<TXmlValue> GetAttr(std::string_view name) const;
  std::optional<std::string> GetAttrText(std::string_view name) const;
  void SetAttr(std::string_view name, const TXmlValue& value);  // appended when absent
  void AddAttrByIndex(int32_t nameIndex, const TXmlValue& value);
  void RemoveAttr(std::string_view name);
  // Room for count attributes without another allocation.
  void ReserveAttrs(size_t count) {
    // Always for attributes read in place.
    if (FAttrMode != TAttrMode::Stored || !FAttrs || count > Head(FAttrs).Capacity) GrowAttrs(count);
  }

  // Calls visit(index, attr) for each attribute in order until it returns true; gives that
  // index, or -1. Attributes read in place are decoded one after another, not by index.
  template <typename TVisit>
  int VisitAttrs(TVisit&& visit) const {
    if (FAttrMode == TAttrMode::Stored) {
      const uint32_t count = FAttrs ? Head(FAttrs).Count : 0;
      for (uint32_t i = 0; i < count; ++i)
        if (visit(size_t{i}, std::as_const(FAttrs[i]))) return static_cast<int>(i);
      return -1;
    }
    const size_t count = AttrCountInPlace();
    const uint8_t* at = FirstAttrInPlace();
    for (size_t i = 0; i < count; ++i) {
      TXmlStoredAttr attr;
      at = DecodeAttrInPlace(at, attr);
      if (visit(i, std::as_const(attr))) return static_cast<int>(i);
    }
    return -1;
  }

  void AppendChild(TXmlNode* child);
  void InsertBefore(TXmlNode* child, TXmlNode* before);  // appends when before is not a child
  void RemoveChild(TXmlNode* child);                     // nothing when it is not a child
  void RemoveAllChildren();

  // The node's text: an element without children gives its own value; otherwise the texts
  // of its element, text and CDATA children joined by one space between non-empty texts.
  std::string Text() const;
  // The XML text of the node ("<" name attributes ">" content "</" name ">", or "/>").
  std::string GetXML() const;

 private:
  friend class TXmlDocument;
  friend class TXmlTextParser;

  // Where the attributes are: stored (FAttrs, the count and capacity just before them), or
  // read in place from the document's kept input, where they were checked when loaded:
  // FAttrsAt is where their packed count begins, and they are decoded one after another
  // from there; a node with many keeps where each begins (FAttrPlaces: the count's place,
  // then one per attribute), so that reading by index stays direct. The first change
  // stores them.
  enum class TAttrMode : uint8_t { Stored, InPlace, InPlaceIndexed };
  struct TAttrHead {
    uint32_t Count;
    uint32_t Capacity;
  };
  static TAttrHead& Head(TXmlStoredAttr* attrs) noexcept { return reinterpret_cast<TAttrHead*>(attrs)[-1]; }

  void GrowAttrs(size_t count);
  // An attribute as stored, or decoded from the input when it is read in place.
  TXmlStoredAttr Attr(size_t index) const noexcept {
    return FAttrMode == TAttrMode::Stored ? FAttrs[index] : AttrInPlace(index);
  }
  size_t AttrCountInPlace() const noexcept;
  const uint8_t* FirstAttrInPlace() const noexcept;
  TXmlStoredAttr AttrInPlace(size_t index) const noexcept;
  // Decodes the attribute at `at`; gives where the next one begins.
  static const uint8_t* DecodeAttrInPlace(const uint8_t* at, TXmlStoredAttr& attr) noexcept;
  void AddStoredAttr(int32_t nameIndex, const TXmlStoredValue& value) {
    const size_t count = AttrCount();
    ReserveAttrs(count + 1);
    FAttrs[count].NameIndex = nameIndex;
    FAttrs[count].Value = value;
    ++Head(FAttrs).Count;
  }
  void DropAttrs() noexcept {
    FAttrMode = TAttrMode::Stored;
    FAttrs = nullptr;
  }
  void SetStored(const TXmlStoredValue& value) noexcept {
    FValueKind = value.Kind;
    FValueLength = value.Length;
    std::memcpy(&FValuePayload, &value.Payload, sizeof value.Payload);
  }
  // Appends a node just made by a loader (no checks; the load has already made caches stale).
  void AppendLoaded(TXmlNode* child) noexcept {
    child->FParent = this;
    if (TXmlNode* first = FFirstChild) {
      TXmlNode* last = first->FPrevious;
      last->FNext = child;
      child->FPrevious = last;
      first->FPrevious = child;
    } else {
      FFirstChild = child;
      child->FPrevious = child;
    }
    ++FChildCount;
  }

  // Kept small: a load writes one node per element and text, so that the node's size is
  // most of the memory a load touches. The first child's FPrevious is the last child.
  TXmlDocument* FDocument = nullptr;
  TXmlNode* FParent = nullptr;
  TXmlNode* FFirstChild = nullptr;
  TXmlNode* FNext = nullptr;
  TXmlNode* FPrevious = nullptr;
  union {
    TXmlStoredAttr* FAttrs = nullptr;
    const uint8_t* FAttrsAt;
    const uint8_t* const* FAttrPlaces;
  };
  int32_t FNameIndex = -1;
  uint32_t FChildCount = 0;
  // The own value (TXmlStoredValue's fields), with the node's kind in what would be padding.
  TXmlValueKind FValueKind = TXmlValueKind::Empty;
  TXmlNodeKind FKind = TXmlNodeKind::Element;
  TAttrMode FAttrMode = TAttrMode::Stored;
  uint32_t FValueLength = 0;
  int64_t FValuePayload = 0;
};

class TXmlDocument {
 public:
  explicit TXmlDocument(std::shared_ptr<TXmlNameTable> names = TXmlNameTable::Global());
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  TXmlNode* DocumentNode() noexcept { return FDocumentNode; }
  const TXmlNode* DocumentNode() const noexcept { return FDocumentNode; }
  // The first element child of the document (its root), or null.
  TXmlNode* DocumentElement() const;

  TXmlNameTable& Names() const noexcept { return *FNames; }
  const std::shared_ptr<TXmlNameTable>& NameTable() const noexcept { return FNames; }

  TXmlNode* CreateElement(std::string_view name);
  TXmlNode* CreateElementByIndex(int32_t nameIndex);
  TXmlNode* CreateText(const TXmlValue& value);
  TXmlNode* CreateCData(std::string_view text);
  TXmlNode* CreateComment(std::string_view text);
  TXmlNode* CreateProcessingInstruction(int32_t targetIndex, std::string_view data);
  // A deep copy of a node of any document, its names carried over into this document's table.
  TXmlNode* ImportNode(const TXmlNode& source);

  // Removes the children and attributes of the document node.
  void Clear();

  // Counts structural changes, so that cached child selections know when they are stale.
  uint64_t Generation() const noexcept { return FGeneration; }
  void Touch() noexcept { ++FGeneration; }

  // XML text of the children, one after another. With utf8Declaration, an XML declaration
  // is written with encoding "utf-8" (the text is about to be stored as UTF-8).
  // EXmlWriteError for a name that is not an XML name.
  std::string GetXML(bool utf8Declaration = false) const;
  // Parses XML text in the ANSI code page (EXmlParseError on failure), replacing the content.
  void LoadXML(std::string_view text);

  // Binary form (BinXml.cpp).
  void SaveBinary(TStream& stream, uint32_t options) const;
  void SaveBinaryFile(const std::string& fileName, uint32_t options) const;
  std::string GetBinaryText() const;
  void LoadFromStream(TStream& stream);
  void LoadBinaryText(std::string_view bytes);
  void LoadFromText(std::string_view text);

  void WriteNameTable(TBinXmlWriter& writer) const;
  void ReadNameTable(TBinXmlReader& reader);
  void WriteNodeBody(const TXmlNode& node, TBinXmlWriter& writer) const;
  void WriteChildNodes(const TXmlNode& node, TBinXmlWriter& writer) const;
  void ReadNodeBody(TXmlNode& node, TBinXmlReader& reader, int depth);
  void ReadChildNodes(TXmlNode& node, TBinXmlReader& reader, int depth);

  // Values as nodes hold them; the bytes are copied into the document.
  TXmlStoredValue Store(const TXmlValue& value);
  TXmlStoredValue StoreText(std::string_view text) {
    TXmlStoredValue stored;
    stored.Kind = TXmlValueKind::AnsiString;
    stored.Length = static_cast<uint32_t>(text.size());
    stored.Payload.Bytes = StoreBytes(text.data(), text.size());
    return stored;
  }
  // The stored form over the value's own bytes (valid while the value lives and is unchanged).
  static TXmlStoredValue StoredView(const TXmlValue& value);
  static TXmlValue Materialise(const TXmlStoredValue& value);
  static std::string StoredText(const TXmlStoredValue& value);

 private:
  friend class TXmlNode;
  friend class TXmlTextParser;

  // Storage for nodes and attributes: chunks of at most 64 KiB that are never moved or
  // freed before the document, so that they are reused by the allocator from load to load.
  template <typename T>
  struct TPool {
    std::vector<std::unique_ptr<std::byte[]>> Chunks;
    T* Next = nullptr;
    size_t Left = 0;
    T* Take(size_t count) {
      if (count > Left) AddChunk(count);
      T* result = Next;
      Next += count;
      Left -= count;
      return result;
    }
    void AddChunk(size_t count);
  };
  const char* StoreBytes(const char* bytes, size_t size) {
    if (size == 0) return nullptr;
    // Bytes that already live in this document's binary input are shared, not copied.
    if (FSourceBegin && bytes >= FSourceBegin && bytes + size <= FSourceEnd) return bytes;
    return CopyBytes(bytes, size);
  }
  const char* CopyBytes(const char* bytes, size_t size);
  // A copy of the input that the document keeps whole: values that need no decoding point
  // into it.
  std::string_view KeepSource(std::string_view input);
  // Room for count bytes of input that the document keeps, to be read into directly (so that
  // the input is not held twice while it is copied); it becomes the kept source.
  char* KeepRoom(size_t count);
  // Parses XML text that the document already keeps (KeepRoom).
  void ParseKeptXML(std::string_view kept);
  // The node body decoded from bytes in memory, [at, end); returns where it ended.
  const uint8_t* ReadBodyAt(TXmlNode& node, const uint8_t* at, const uint8_t* end, int depth);
  const uint8_t* ReadChildrenAt(TXmlNode& node, const uint8_t* at, const uint8_t* end, int depth);
  // The rest of the reader's input in one piece, for the decoder above.
  std::string_view RestOfInput(TBinXmlReader& reader);

  TXmlNode* NewNode(TXmlNodeKind kind, int32_t nameIndex) {
    TXmlNode* node = new (FNodes.Take(1)) TXmlNode();
    node->FKind = kind;
    node->FNameIndex = nameIndex;
    node->FDocument = this;
    return node;
  }
  // Room for count attributes, their count and capacity set before them.
  TXmlStoredAttr* NewAttrs(size_t count);
  void UseNameTable(std::shared_ptr<TXmlNameTable> names) { FNames = std::move(names); }

  std::shared_ptr<TXmlNameTable> FNames;
  TPool<TXmlNode> FNodes;
  TPool<TXmlStoredAttr> FAttrs;
  TPool<const uint8_t*> FAttrPlaces;
  TPool<char> FBytes;
  // Binary input kept whole: values read from it point into it.
  std::vector<std::unique_ptr<char[]>> FSources;
  const char* FSourceBegin = nullptr;
  const char* FSourceEnd = nullptr;
  // Option texts of the binary input being read are wide strings.
  bool FWideOptionTexts = false;
  // The binary input being read lies in the kept source: attributes are read in place.
  bool FReadAttrsInPlace = false;
  TXmlNode* FDocumentNode = nullptr;
  uint64_t FGeneration = 0;
};

// Names as the text parser reads them: a letter, "_", ":" or a byte from 0x80 up first, then
// those, digits, "-" and ".".
bool IsXmlNameChar(char c);
bool IsXmlName(std::string_view text);

// XML text in the ANSI code page for wide text: each character that the code page cannot hold
// becomes a character reference, which the parser reads back as wide text (the whole text when
// the code page holds it: its ANSI form).
std::string WideToAnsiWithReferences(std::wstring_view text);

// Whether the text begins with the 14-byte signature of the binary form.
bool IsBinaryXmlText(std::string_view text);
