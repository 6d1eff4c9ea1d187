// The binary form of documents: exact bytes, round trips of every node and value kind, and
// corrupt input that must end in the reading errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <functional>
#include <string>
#include <vector>

#include "support/BinXml.h"
#include "support/Streams.h"
#include "support/XmlDocument.h"

// This program's allocations, counted: the bytes alive and the most alive at once since the last
// reset, so that a test sees how much a load holds at its peak.
namespace alloc_count {
std::atomic<int64_t> Live{0}, Peak{0};
constexpr size_t kHeader = alignof(std::max_align_t);
void ResetPeak() { Peak = Live.load(); }
}  // namespace alloc_count

void* operator new(size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + alloc_count::kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  const int64_t live = alloc_count::Live += static_cast<int64_t>(size);
  for (int64_t peak = alloc_count::Peak; live > peak && !alloc_count::Peak.compare_exchange_weak(peak, live);) {
  }
  return block + alloc_count::kHeader;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - alloc_count::kHeader;
  alloc_count::Live -= static_cast<int64_t>(*reinterpret_cast<size_t*>(block));
  std::free(block);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

std::string Hex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '|') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

std::string Header(uint32_t options = 0) {
  std::string h(kBinaryXmlSignature);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((options >> (8 * i)) & 0xFF);
  return h;
}

std::string PackedBytes(int32_t value) {
  TStrXmlWriter writer(0);
  writer.WritePackedInt(value);
  writer.Flush();
  return writer.Text().substr(Header().size());
}

// Two nodes are equal with their kinds, names, values, attributes and children.
void ExpectSameNode(const TXmlNode& a, const TXmlNode& b, const std::string& where = "/") {
  ASSERT_EQ(a.Kind(), b.Kind()) << where;
  EXPECT_EQ(a.Name(), b.Name()) << where;
  EXPECT_TRUE(a.Value() == b.Value())
      << where << ": " << a.Value().AsString() << " vs " << b.Value().AsString();
  ASSERT_EQ(a.AttrCount(), b.AttrCount()) << where;
  for (size_t i = 0; i < a.AttrCount(); ++i) {
    EXPECT_EQ(a.AttrName(i), b.AttrName(i)) << where;
    EXPECT_TRUE(a.AttrValue(i) == b.AttrValue(i)) << where << "@" << a.AttrName(i);
  }
  ASSERT_EQ(a.ChildCount(), b.ChildCount()) << where;
  for (const TXmlNode *x = a.FirstChild(), *y = b.FirstChild(); x && y; x = x->Next(), y = y->Next())
    ExpectSameNode(*x, *y, where + x->Name() + "/");
}

std::vector<TXmlValue> EveryValueKind() {
  return {TXmlValue(),
          TXmlValue::Null(),
          TXmlValue::Int16(-12345),
          TXmlValue::Int32(-2000000000),
          TXmlValue::Single(1.5f),
          TXmlValue::Double(-0.1),
          TXmlValue::Currency(123456789012345),
          TXmlValue::Date(45000.75),
          TXmlValue::Wide(L"wide \x20AC text"),
          TXmlValue::Boolean(true),
          TXmlValue::BooleanWord(1),
          TXmlValue::Byte(200),
          TXmlValue(std::string("ansi \xE9 text")),
          TXmlValue::ByteArray(std::string("\x00\x01\xFF", 3))};
}

// A document with every node kind and every value kind in attributes, own values and texts.
std::shared_ptr<TXmlDocument> EveryKindDocument() {
  auto doc = std::make_shared<TXmlDocument>(std::make_shared<TXmlNameTable>());
  TXmlNode* docNode = doc->DocumentNode();
  docNode->SetAttr("docattr", TXmlValue("d"));
  TXmlNode* decl = doc->CreateProcessingInstruction(doc->Names().NameToIndex("xml"), "");
  decl->SetAttr("version", TXmlValue("1.0"));
  docNode->AppendChild(decl);
  docNode->AppendChild(doc->CreateComment("a comment \xE9"));
  TXmlNode* root = doc->CreateElement("root");
  docNode->AppendChild(root);
  const auto values = EveryValueKind();
  for (size_t i = 0; i < values.size(); ++i) {
    root->SetAttr("a" + std::to_string(i), values[i]);
    TXmlNode* withValue = doc->CreateElement("v" + std::to_string(i));
    withValue->SetValue(values[i]);
    root->AppendChild(withValue);
    TXmlNode* holder = doc->CreateElement("t");
    holder->AppendChild(doc->CreateText(values[i]));
    root->AppendChild(holder);
  }
  root->AppendChild(doc->CreateCData("<cdata> \xE9 ]]"));
  TXmlNode* pi = doc->CreateProcessingInstruction(doc->Names().NameToIndex("target"), "data \xE9");
  pi->SetAttr("k", TXmlValue("v"));
  pi->AppendChild(doc->CreateElement("inside"));
  root->AppendChild(pi);
  TXmlNode* deep = root;
  for (int i = 0; i < 20; ++i) {
    TXmlNode* child = doc->CreateElement("deep");
    deep->AppendChild(child);
    deep = child;
  }
  return doc;
}

void ExpectReadingError(const std::string& bytes, const char* message) {
  TXmlDocument doc;
  try {
    doc.LoadBinaryText(bytes);
    FAIL() << "no error for " << message;
  } catch (const EBinXmlError& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

}  // namespace

TEST(BinXml, PackedIntegersHaveTheirThreeForms) {
  const struct {
    int32_t value;
    const char* bytes;
  } cases[] = {{0, "00"},
               {127, "7F"},
               {128, "80 80"},
               {255, "80 FF"},
               {256, "81 00"},
               {4096, "90 00"},
               {8209, "A0 11"},
               {32511, "FE FF"},
               {32512, "FF 00 7F 00 00"},
               {32767, "FF FF 7F 00 00"},
               {-1, "FF FF FF FF FF"},
               {INT32_MIN, "FF 00 00 00 80"}};
  for (const auto& c : cases) {
    EXPECT_EQ(PackedBytes(c.value), Hex(c.bytes)) << c.value;
    const std::string input = Header() + Hex(c.bytes);
    TStrXmlReader reader(input);
    EXPECT_EQ(reader.ReadPackedInt(), c.value);
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(BinXml, LongAnsiTextUsesTheFiveByteLength) {
  const std::string text(32600, 'x');
  TStrXmlWriter writer(0);
  writer.WriteAnsiText(text);
  writer.Flush();
  EXPECT_EQ(writer.Text().substr(Header().size(), 5), Hex("FF 58 7F 00 00"));
  TStrXmlReader reader(writer.Text());
  EXPECT_EQ(reader.ReadAnsiText(), text);
}

// The reader's and writer's own value operations use the documents' value form.
TEST(BinXml, ReaderAndWriterValuesRoundTripEveryKind) {
  const struct {
    TXmlValue value;
    const char* bytes;
  } exact[] = {{TXmlValue::Int16(-12345), "02 C7 CF"},
               {TXmlValue::Boolean(true), "0B FF FF"},
               {TXmlValue::Wide(L"ab"), "08 02 61 00 62 00"},
               {TXmlValue(std::string("x")), "81 00 01 78"}};
  for (const auto& c : exact) {
    TStrXmlWriter writer(0);
    writer.WriteValue(c.value);
    writer.Flush();
    EXPECT_EQ(writer.Text().substr(Header().size()), Hex(c.bytes)) << c.bytes;
  }
  for (const TXmlValue& value : EveryValueKind()) {
    TStrXmlWriter writer(0);
    writer.WriteValue(value);
    writer.Flush();
    TStrXmlReader reader(writer.Text());
    TXmlValue back = TXmlValue("stale");
    reader.ReadValue(back);
    EXPECT_TRUE(back == value) << static_cast<int>(value.Kind());
    EXPECT_EQ(reader.Remaining(), 0u);
  }
}

TEST(BinXml, NameTableHashesIntoSharedBuckets) {
  EXPECT_EQ(TXmlNameTable::Hash("#document") % 4096, 3458u);
  EXPECT_EQ(TXmlNameTable::Hash("type") % 4096, 3458u);
  TXmlNameTable names;
  EXPECT_EQ(names.Count(), 5);
  EXPECT_EQ(names.NameToIndex("#document"), 3);
  EXPECT_EQ(names.NameToIndex("type"), 5);
  EXPECT_EQ(names.NameToIndex("type"), 5);
  EXPECT_EQ(names.Find("#document"), 3);
  EXPECT_EQ(names.IndexToName(5), "type");
  EXPECT_EQ(names.NameToIndex(""), -1);
  EXPECT_EQ(names.Count(), 6);
  EXPECT_EQ(names.IndexToName(-1), "");
  EXPECT_EQ(names.IndexToName(99), "");
  EXPECT_EQ(names.Find("Type"), -1);  // names are case-sensitive
}

TEST(BinXml, TheSmallDocumentIsExactlyTheseBytes) {
  const std::string expected =
      Hex("3c 20 62 69 6e 61 72 79 2d 78 6d 6c 20 3e | 00 00 00 00 | 07 05 23 74 65 78 74 0e 23 63 64 61 74 "
          "61 2d 73 65 "
          "63 74 69 6f 6e 08 23 63 6f 6d 6d 65 6e 74 09 23 64 6f 63 75 6d 65 6e 74 03 78 6d 6c 01 61 01 62 | "
          "90 00 07 | "
          "61 01 05 00 00 00 | 62 01 06 00 00 00 | 83 28 01 00 00 00 00 | 87 b6 01 02 00 00 00 | 8a c2 01 01 "
          "00 00 00 | "
          "8c f1 01 04 00 00 00 | 8d 82 01 03 00 00 00 | 00 01 01 05 00 01 06 81 00 01 63 00");
  ASSERT_EQ(expected.size(), 129u);

  TXmlDocument doc(std::make_shared<TXmlNameTable>());
  TXmlNode* a = doc.CreateElement("a");
  a->SetAttr("b", TXmlValue("c"));
  doc.DocumentNode()->AppendChild(a);
  EXPECT_EQ(doc.GetBinaryText(), expected);
  TFastMemoryStream stream;
  doc.SaveBinary(stream, 0);
  EXPECT_EQ(stream.Bytes(), expected);

  TXmlDocument read;
  read.LoadBinaryText(expected);
  ASSERT_NE(read.DocumentElement(), nullptr);
  EXPECT_EQ(read.DocumentElement()->Name(), "a");
  EXPECT_EQ(read.DocumentElement()->GetAttr("b")->AsString(), "c");
  EXPECT_EQ(read.Names().Count(), 7);
  EXPECT_EQ(read.GetBinaryText(), expected);  // the table is kept, so the bytes come back
}

TEST(BinXml, EveryNodeAndValueKindRoundTripsWithBothOptionWords) {
  auto doc = EveryKindDocument();
  for (uint32_t options : {0u, kBinXmlWideOptionTexts}) {
    SCOPED_TRACE(options);
    TFastMemoryStream stream;
    doc->SaveBinary(stream, options);
    stream.Seek(0, TSeekOrigin::Begin);
    TXmlDocument read;
    read.LoadFromStream(stream);
    ExpectSameNode(*doc->DocumentNode(), *read.DocumentNode());

    // Wide option texts: names, CDATA, comments and instruction data are UTF-16 in the file.
    const std::string& bytes = stream.Bytes();
    const std::string wideName("r\0o\0o\0t\0", 8);
    EXPECT_EQ(bytes.find(wideName) != std::string::npos, options == kBinXmlWideOptionTexts);

    TXmlDocument fromMemory;
    fromMemory.LoadBinaryText(bytes);
    ExpectSameNode(*doc->DocumentNode(), *fromMemory.DocumentNode());
  }
}

// A loaded document reads its attributes where they stand in the input until the first
// change; each change must keep the other attributes, whatever their kinds.
TEST(BinXml, AttributesOfALoadedDocumentTakeEveryChange) {
  // A few attributes are decoded one after another, many by where each begins: both ways.
  auto build = [](size_t attributes = EveryValueKind().size()) {
    auto doc = std::make_shared<TXmlDocument>(std::make_shared<TXmlNameTable>());
    doc->DocumentNode()->SetAttr("top", TXmlValue("t"));
    TXmlNode* e = doc->CreateElement("e");
    doc->DocumentNode()->AppendChild(e);
    const auto values = EveryValueKind();
    for (size_t i = 0; i < attributes; ++i) e->SetAttr("a" + std::to_string(i), values[i]);
    return doc;
  };
  const std::string bytes = build()->GetBinaryText();
  const struct {
    const char* what;
    std::function<void(TXmlNode&)> change;
  } cases[] = {
      {"set by index", [](TXmlNode& n) { n.SetAttrValue(3, TXmlValue("x")); }},
      {"set by name", [](TXmlNode& n) { n.SetAttr("a8", TXmlValue::Int32(7)); }},
      {"added", [](TXmlNode& n) { n.SetAttr("new", TXmlValue::Wide(L"n")); }},
      {"removed", [](TXmlNode& n) { n.RemoveAttr("a0"); }},
  };
  for (const size_t attributes : {size_t{5}, EveryValueKind().size()}) {
    const std::string original = build(attributes)->GetBinaryText();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(attributes));
      auto expected = build(attributes);
      c.change(*expected->DocumentElement());
      TXmlDocument loaded;
      loaded.LoadBinaryText(original);
      c.change(*loaded.DocumentElement());
      ExpectSameNode(*expected->DocumentNode(), *loaded.DocumentNode());
      EXPECT_EQ(loaded.GetBinaryText(), expected->GetBinaryText());
      EXPECT_EQ(loaded.GetXML(), expected->GetXML());
    }
  }

  // A node of an earlier load stays readable after the next load; the document node's
  // attributes are those of the latest load only.
  TXmlDocument doc;
  doc.LoadBinaryText(bytes);
  const TXmlNode* earlier = doc.DocumentElement();
  doc.LoadBinaryText(bytes);
  EXPECT_EQ(earlier->GetAttr("a12")->AsString(), "ansi \xE9 text");
  EXPECT_EQ(doc.DocumentNode()->AttrCount(), 1u);
  TXmlDocument copy(std::make_shared<TXmlNameTable>());
  copy.DocumentNode()->AppendChild(copy.ImportNode(*earlier));
  ExpectSameNode(*build()->DocumentElement(), *copy.DocumentElement());
}

TEST(BinXml, OwnValueOfAnElementWithChildrenIsNotWritten) {
  TXmlDocument doc(std::make_shared<TXmlNameTable>());
  TXmlNode* a = doc.CreateElement("a");
  a->SetValue(TXmlValue("own"));
  a->AppendChild(doc.CreateElement("b"));
  doc.DocumentNode()->AppendChild(a);
  const std::string bytes = doc.GetBinaryText();
  EXPECT_EQ(bytes.find("own"), std::string::npos);
  TXmlDocument read;
  read.LoadBinaryText(bytes);
  EXPECT_TRUE(read.DocumentElement()->Value().IsEmpty());
  EXPECT_EQ(read.DocumentElement()->ChildCount(), 1u);
}

TEST(BinXml, ChildListsStayWholeThroughEveryChange) {
  // Children "a" "b" "c" of a loaded and of a built parent; each change is checked both ways
  // along the list (the last child is found through the first).
  auto build = [] {
    auto doc = std::make_shared<TXmlDocument>(std::make_shared<TXmlNameTable>());
    TXmlNode* root = doc->CreateElement("root");
    doc->DocumentNode()->AppendChild(root);
    for (const char* name : {"a", "b", "c"}) root->AppendChild(doc->CreateElement(name));
    return doc;
  };
  auto child = [](TXmlNode& parent, std::string_view name) {
    for (TXmlNode* c = parent.FirstChild(); c; c = c->Next())
      if (c->Name() == name) return c;
    return static_cast<TXmlNode*>(nullptr);
  };
  const struct {
    const char* what;
    std::function<void(TXmlDocument&, TXmlNode&)> change;
    std::vector<std::string> children;
  } cases[] = {
      {"first removed", [&](TXmlDocument&, TXmlNode& r) { r.RemoveChild(child(r, "a")); }, {"b", "c"}},
      {"middle removed", [&](TXmlDocument&, TXmlNode& r) { r.RemoveChild(child(r, "b")); }, {"a", "c"}},
      {"last removed", [&](TXmlDocument&, TXmlNode& r) { r.RemoveChild(child(r, "c")); }, {"a", "b"}},
      {"all removed one by one",
       [&](TXmlDocument&, TXmlNode& r) {
         for (const char* name : {"b", "a", "c"}) r.RemoveChild(child(r, name));
       },
       {}},
      {"all removed, then one appended",
       [&](TXmlDocument& d, TXmlNode& r) {
         r.RemoveAllChildren();
         r.AppendChild(d.CreateElement("x"));
       },
       {"x"}},
      {"appended", [&](TXmlDocument& d, TXmlNode& r) { r.AppendChild(d.CreateElement("x")); }, {"a", "b", "c", "x"}},
      {"before the first",
       [&](TXmlDocument& d, TXmlNode& r) { r.InsertBefore(d.CreateElement("x"), child(r, "a")); },
       {"x", "a", "b", "c"}},
      {"before the last",
       [&](TXmlDocument& d, TXmlNode& r) { r.InsertBefore(d.CreateElement("x"), child(r, "c")); },
       {"a", "b", "x", "c"}},
      {"first moved to the end", [&](TXmlDocument&, TXmlNode& r) { r.AppendChild(child(r, "a")); }, {"b", "c", "a"}},
      {"last moved to the front",
       [&](TXmlDocument&, TXmlNode& r) { r.InsertBefore(child(r, "c"), child(r, "a")); },
       {"c", "a", "b"}},
      {"moved before itself", [&](TXmlDocument&, TXmlNode& r) { r.InsertBefore(child(r, "b"), child(r, "b")); },
       {"a", "c", "b"}},
  };
  const std::string bytes = build()->GetBinaryText();
  for (const bool loaded : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (loaded ? ", loaded" : ", built"));
      auto doc = build();
      if (loaded) doc->LoadBinaryText(bytes);
      TXmlNode& root = *doc->DocumentElement();
      c.change(*doc, root);
      std::vector<std::string> forward, backward;
      for (const TXmlNode* n = root.FirstChild(); n; n = n->Next()) {
        forward.push_back(n->Name());
        EXPECT_EQ(n->Parent(), &root);
      }
      for (const TXmlNode* n = root.LastChild(); n; n = n->Previous()) backward.insert(backward.begin(), n->Name());
      EXPECT_EQ(forward, c.children);
      EXPECT_EQ(backward, c.children);
      EXPECT_EQ(root.ChildCount(), c.children.size());
      EXPECT_EQ(root.HasChildren(), !c.children.empty());
      if (root.LastChild()) {
        EXPECT_EQ(root.LastChild()->Next(), nullptr);
      }
    }
  }
  // A removed node is alone.
  auto doc = build();
  TXmlNode* b = child(*doc->DocumentElement(), "b");
  doc->DocumentElement()->RemoveChild(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(b->Previous(), nullptr);
  EXPECT_EQ(b->Next(), nullptr);
}

TEST(BinXml, LargeDocumentsCrossTheStreamBuffers) {
  // Texts longer than the 65,536-byte buffers go around them, shorter ones through them.
  TXmlDocument doc(std::make_shared<TXmlNameTable>());
  TXmlNode* root = doc.CreateElement("root");
  doc.DocumentNode()->AppendChild(root);
  for (int i = 0; i < 5000; ++i)
    root->AppendChild(doc.CreateText(TXmlValue(std::string(i % 37, 'a' + i % 26))));
  root->SetAttr("big", TXmlValue(std::string(100000, 'b')));
  root->AppendChild(doc.CreateCData(std::string(70000, 'c')));
  TFastMemoryStream stream;
  doc.SaveBinary(stream, 0);
  EXPECT_EQ(stream.Bytes(), doc.GetBinaryText());
  stream.Seek(0, TSeekOrigin::Begin);
  TXmlDocument read;
  read.LoadFromStream(stream);
  ExpectSameNode(*doc.DocumentNode(), *read.DocumentNode());
}

// A load from a stream keeps the rest of the stream once (its texts point into it): it is read
// straight into that copy, so the load never holds it twice, for binary input and for text.
TEST(BinXml, AStreamLoadHoldsTheRestOfTheStreamOnce) {
  constexpr size_t kBig = 4 << 20;
  TXmlDocument doc(std::make_shared<TXmlNameTable>());
  TXmlNode* root = doc.CreateElement("root");
  doc.DocumentNode()->AppendChild(root);
  root->SetAttr("big", TXmlValue(std::string(kBig, 'b')));
  TFastMemoryStream binary;
  doc.SaveBinary(binary, 0);
  TFastMemoryStream text("<root big=\"" + std::string(kBig, 'b') + "\"/>");
  for (TFastMemoryStream* stream : {&binary, &text}) {
    SCOPED_TRACE(stream == &binary ? "binary" : "text");
    stream->Seek(0, TSeekOrigin::Begin);
    TXmlDocument read(std::make_shared<TXmlNameTable>());
    const int64_t before = alloc_count::Live;
    alloc_count::ResetPeak();
    read.LoadFromStream(*stream);
    const int64_t held = alloc_count::Peak - before;
    EXPECT_GE(held, static_cast<int64_t>(kBig));
    EXPECT_LT(held, static_cast<int64_t>(kBig + kBig / 2));
    ASSERT_NE(read.DocumentElement(), nullptr);
    EXPECT_EQ(read.DocumentElement()->GetAttrText("big").value_or("").size(), kBig);
  }
}

TEST(BinXml, ShortStreamsAreXmlText) {
  // A stream of 14 bytes or less is text, even when it is the signature.
  TFastMemoryStream signatureOnly{std::string(kBinaryXmlSignature)};
  TXmlDocument doc;
  EXPECT_THROW(doc.LoadFromStream(signatureOnly), EXmlParseError);
  TFastMemoryStream text("<a x='1'/>");
  doc.LoadFromStream(text);
  EXPECT_EQ(doc.DocumentElement()->Name(), "a");
  EXPECT_TRUE(IsBinaryXmlText(Header()));
  EXPECT_FALSE(IsBinaryXmlText("< binary-xml"));
}

TEST(BinXml, CorruptInputEndsInTheReadingErrors) {
  const std::string names =
      Header() + Hex("05 05 23 74 65 78 74 0e 23 63 64 61 74 61 2d 73 65 63 74 69 6f 6e "
                     "08 23 63 6f 6d 6d 65 6e 74 09 23 64 6f 63 75 6d 65 6e 74 03 78 6d 6c");
  const std::string table = names + Hex("90 00 00");  // 4096 buckets, none listed
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"too short for the options", std::string(kBinaryXmlSignature) + "\0\0", kDataReadingError},
      {"negative name count", Header() + Hex("FF FF FF FF FF"), kDataReadingError},
      {"name count beyond the input", Header() + Hex("FF FF FF FF 7F 01 61"), kDataReadingError},
      {"negative name length", Header() + Hex("01 FF FE FF FF FF"), kDataReadingError},
      {"no buckets", names + Hex("00 00"), kDataReadingError},
      {"too many buckets", names + Hex("FF 00 00 00 10 00"), kDataReadingError},
      {"more records than buckets", names + Hex("02 03 00 01 00 00 00 00 01 01 00 00 00 00 00"),
       kDataReadingError},
      {"bucket index out of range", names + Hex("90 00 01 90 00 01 00 00 00 00"), kDataReadingError},
      {"name index out of range", names + Hex("90 00 01 05 01 05 00 00 00"), kDataReadingError},
      {"negative name index in a bucket", names + Hex("90 00 01 05 01 FF FF FF FF"), kDataReadingError},
      {"entry count beyond the input", names + Hex("90 00 01 05 FF 00 00 00 10 00 00 00 00"),
       kDataReadingError},
      {"attribute name out of range", table + Hex("01 05 00"), kDataReadingError},
      {"element name below -1", table + Hex("00 01 01 FF FE FF FF FF 00 00 00"), kDataReadingError},
      {"child count beyond the input", table + Hex("00 FF 00 00 00 01 01"), kDataReadingError},
      {"child of type 2", table + Hex("00 01 02 00"), kNodeTypeReadingError},
      {"child of type 9", table + Hex("00 01 09 00"), kNodeTypeReadingError},
      {"unknown value code", table + Hex("00 01 03 09"), kValueReadingError},
      {"value cut short", table + Hex("00 01 03 03 01 02"), kDataReadingError},
      {"text cut short", table + Hex("00 01 03 81 00 05 61 62"), kDataReadingError},
      {"byte array beyond the input", table + Hex("00 01 03 A0 11 FF 00 00 00 40 00"), kDataReadingError},
      {"wide text beyond the input", table + Hex("00 01 03 08 10 41 00"), kDataReadingError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReadingError(c.bytes, c.message);
    TFastMemoryStream stream(c.bytes);
    TXmlDocument doc;
    EXPECT_THROW(doc.LoadFromStream(stream), std::exception);
  }

  // A bad attribute fails at the end of the input and with bytes after it, alone and among
  // more attributes than are decoded in turn.
  const struct {
    const char* what;
    std::string attribute;
    const char* message;
  } attributes[] = {
      {"name out of range", Hex("05 00"), kDataReadingError},
      {"name of a short text out of range", Hex("05 81 00 01 61"), kDataReadingError},
      {"short text beyond the input", Hex("00 81 00 7F 61"), kDataReadingError},
      {"name below -1", Hex("FF FE FF FF FF 00"), kDataReadingError},
      {"unknown value code", Hex("00 09"), kValueReadingError},
      {"text beyond the input", Hex("00 81 00 FF 00 00 01 00"), kDataReadingError},
      {"negative text length", Hex("00 81 00 FF FF FF FF FF"), kDataReadingError},
      {"wide text beyond the input", Hex("00 08 FF 00 80 00 00"), kDataReadingError},
      {"negative wide length", Hex("00 08 FF 00 00 00 80"), kDataReadingError},
      {"number cut short", Hex("00 05 01 02 03"), kDataReadingError},
  };
  const std::string good = Hex("00 81 00 02 68 69");
  for (const auto& a : attributes) {
    for (const int before : {0, 9}) {
      std::string list = PackedBytes(before + 1);
      for (int i = 0; i < before; ++i) list += good;
      list += a.attribute;
      SCOPED_TRACE(std::string(a.what) + " after " + std::to_string(before));
      ExpectReadingError(table + list, a.message);
      if (std::string_view(a.what) != "number cut short")
        ExpectReadingError(table + list + std::string(32, '\0'), a.message);
    }
  }
}

TEST(BinXml, EveryTruncationOfAFileFails) {
  const std::string bytes = EveryKindDocument()->GetBinaryText();
  for (size_t n = Header().size(); n < bytes.size(); ++n) {
    TXmlDocument doc;
    EXPECT_THROW(doc.LoadBinaryText(std::string_view(bytes).substr(0, n)), EBinXmlError) << n;
    TFastMemoryStream stream(bytes.substr(0, n));
    EXPECT_THROW(doc.LoadFromStream(stream), EBinXmlError) << n;
  }
}

TEST(BinXml, NestingIsBounded) {
  const std::string table =
      Header() + Hex("05 05 23 74 65 78 74 0e 23 63 64 61 74 61 2d 73 65 63 74 69 6f 6e "
                     "08 23 63 6f 6d 6d 65 6e 74 09 23 64 6f 63 75 6d 65 6e 74 03 78 6d 6c "
                     "90 00 00 00");
  auto nested = [&](int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) body += Hex("01 01 00 00 00");  // one element child, no attributes
    return table + body + Hex("00");
  };
  TXmlDocument doc;
  doc.LoadBinaryText(nested(kMaxXmlDepth));
  EXPECT_NE(doc.DocumentElement(), nullptr);
  ExpectReadingError(nested(kMaxXmlDepth + 2), kDataReadingError);
  ExpectReadingError(nested(200000), kDataReadingError);  // outside input: no stack runs out
}

TEST(BinXml, ValueCodesKeepTheirLowSixteenBits) {
  const std::string table =
      Header() + Hex("05 05 23 74 65 78 74 0e 23 63 64 61 74 61 2d 73 65 63 74 69 6f 6e "
                     "08 23 63 6f 6d 6d 65 6e 74 09 23 64 6f 63 75 6d 65 6e 74 03 78 6d 6c "
                     "90 00 00");
  TXmlDocument doc;
  // Code 0x10100 is read as 0x0100, an ANSI string.
  doc.LoadBinaryText(table + Hex("00 01 03 FF 00 01 01 00 02 68 69"));
  ASSERT_NE(doc.DocumentNode()->FirstChild(), nullptr);
  EXPECT_EQ(doc.DocumentNode()->FirstChild()->Value().Kind(), TXmlValueKind::AnsiString);
  EXPECT_EQ(doc.DocumentNode()->FirstChild()->Value().AsString(), "hi");
}

TEST(BinXml, ValuesGiveTheirText) {
  EXPECT_EQ(TXmlValue(5).AsString(), "5");
  EXPECT_EQ(TXmlValue(true).AsString(), "-1");
  EXPECT_EQ(TXmlValue(false).AsString(), "0");
  EXPECT_EQ(TXmlValue(1.5).AsString(), "1.5");
  EXPECT_EQ(TXmlValue(1e20).AsString(), "1E20");
  EXPECT_EQ(TXmlValue::Currency(12345).AsString(), "1.2345");
  EXPECT_EQ(TXmlValue::Currency(-20000).AsString(), "-2");
  EXPECT_EQ(TXmlValue::Date(2).AsString(), "1900-01-01");
  EXPECT_EQ(TXmlValue::Date(36526.5).AsString(), "2000-01-01 12:00:00");
  EXPECT_EQ(TXmlValue::Wide(L"abc").AsString(), "abc");
  EXPECT_EQ(TXmlValue::Null().AsString(), "");
  EXPECT_EQ(TXmlValue(4000000000u).Kind(), TXmlValueKind::Double);
  EXPECT_EQ(TXmlValue(4000000000u).AsString(), "4000000000");
}
