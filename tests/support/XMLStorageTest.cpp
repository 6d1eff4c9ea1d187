// The hierarchical storage over XML documents: its operations, the text form (encodings,
// declarations, what the parser refuses), loading errors and saving.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>
#include <string>

#include "support/AnsiCodePage.h"
#include "support/BinXml.h"
#include "support/ResourceReader.h"
#include "support/XMLStorage.h"
#include "tests/testlib/TestFiles.h"

namespace {

IHierStoragePtr Parse(const std::string& text) {
  auto storage = LoadStorageFromString(text);
  EXPECT_NE(storage, nullptr);
  return storage;
}

// The configuration streams cache what they opened: a test's folder goes with its cache entries.
class TTempFolder : public zqtest::TempFolder {
 public:
  TTempFolder() : zqtest::TempFolder("zq_storage_") {}
  ~TTempFolder() { ResetConfigStreamCache(); }
  size_t FileCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(Path()), {}));
  }
};

}  // namespace

TEST(XMLStorage, ParametersAreTextWithDefaults) {
  auto root = Parse("<r a='1' b='x'/>");
  EXPECT_EQ(root->GetName(), "r");
  EXPECT_EQ(root->GetParamCount(), 2);
  EXPECT_EQ(root->GetParamName(1), "b");
  EXPECT_EQ(root->GetParamValue("missing", 5), "5");
  EXPECT_EQ(root->GetParamValue("a", 5), "1");
  EXPECT_EQ(root->GetParamValueByIndex(1, ""), "x");
  EXPECT_EQ(root->GetParamValueByIndex(7, "d"), "d");
  EXPECT_EQ(root->GetParamName(-1), "");
  root->SetParamValue("n", 42);
  root->SetParamValue("flag", true);
  root->SetParamValue("f", 2.5);
  EXPECT_EQ(root->GetParamValue("n", ""), "42");
  EXPECT_EQ(root->GetParamValue("flag", ""), "-1");
  EXPECT_EQ(root->GetParamValue("f", ""), "2.5");
  root->SetParamValueByIndex(0, "changed");
  EXPECT_EQ(root->GetParamValue("a", ""), "changed");
  root->DeleteParam("a");
  EXPECT_EQ(root->GetParamValue("a", "gone"), "gone");
  EXPECT_EQ(root->GetParamCount(), 4);
}

TEST(XMLStorage, ValuesAndContent) {
  auto root = Parse("<r><t>a<x/>b</t><e>inner</e><c><k>1</k></c><m><![CDATA[cd]]>t<sub>s</sub></m></r>");
  EXPECT_EQ(root->FindChild("t")->GetValue(), "a b");
  EXPECT_EQ(root->FindChild("m")->GetValue(), "cd t s");
  EXPECT_EQ(root->FindChild("e")->GetContent(), "inner");
  EXPECT_EQ(root->FindChild("c")->GetContent(), "<k>1</k>");
  EXPECT_EQ(root->GetChildValue("e").AsString(), "inner");
  EXPECT_TRUE(root->GetChildValue("nothing").IsEmpty());
  EXPECT_TRUE(root->GetChildContent("nothing").IsEmpty());
  EXPECT_EQ(root->GetChildContent("c").AsString(), "<k>1</k>");

  auto c = root->FindChild("c");
  c->SetValue(7);  // removes the children
  EXPECT_EQ(c->GetChildCount(""), 0);
  EXPECT_EQ(c->GetValue(), "7");
  EXPECT_EQ(c->GetXML(), "<c>7</c>");

  root->SetChildValue("new", "v");
  EXPECT_EQ(root->FindChild("new")->GetValue(), "v");
  root->SetChildContent("holder", "<inside a=\"1\"/>");
  EXPECT_EQ(root->FindChild("holder")->GetContent(), "<inside a=\"1\"/>");
  root->SetChildContent("plain", "not <xml");
  EXPECT_EQ(root->FindChild("plain")->GetValue(), "not <xml");
  EXPECT_EQ(Parse("<e/>")->GetXML(), "<e/>");
}

TEST(XMLStorage, ChildSelectionByName) {
  auto root = Parse("<r><a i='0'/><b/><a i='1'/><!--c--><g><x/><y/></g></r>");
  EXPECT_EQ(root->GetChildCount("a"), 2);
  EXPECT_EQ(root->GetChildCount(""), 5);  // every child node, the comment too
  EXPECT_EQ(root->GetChildCount("g/*"), 2);
  EXPECT_EQ(root->GetChildCount("*"), 4);
  EXPECT_EQ(root->GetChildCount("a b"), 0);  // neither a name nor a path pattern
  EXPECT_EQ(root->GetChild("a", 1)->GetParamValue("i", ""), "1");
  EXPECT_EQ(root->GetChild("a", 2), nullptr);
  EXPECT_EQ(root->GetChild("a", -1), nullptr);
  EXPECT_EQ(root->GetChild("", 3)->GetName(), "#comment");

  // The selection is cached; changes of the document make it stale.
  root->AddChild("a");
  EXPECT_EQ(root->GetChildCount("a"), 3);
  root->DeleteChild(root->GetChild("a", 0));
  EXPECT_EQ(root->GetChildCount("a"), 2);
  EXPECT_EQ(root->GetChild("a", 0)->GetParamValue("i", ""), "1");
  auto b = root->FindChild("b");
  b->AddChild("a");  // another storage of the same document
  EXPECT_EQ(root->GetChildCount("a"), 2);
  EXPECT_EQ(b->GetChildCount("a"), 1);
}

TEST(XMLStorage, PathsFindNodes) {
  auto root = Parse(
      "<r><item name='A'><B/></item><item name='x'><leaf v='1'/></item>"
      "<content><item name='z'/></content><z/></r>");
  EXPECT_EQ(root->FindChild("item[name=x]/leaf")->GetParamValue("v", ""), "1");
  EXPECT_EQ(root->FindChild("item[@name='x']")->GetParamValue("name", ""), "x");
  EXPECT_EQ(root->FindChild("item/B/..")->GetParamValue("name", ""), "A");
  EXPECT_EQ(root->FindChild("item/missing"), nullptr);

  EXPECT_EQ(root->FindByPath("", ""), root);
  EXPECT_EQ(root->FindByPath("a/b", "")->GetName(), "B");  // "a" by the attribute, "b" by name, any case
  EXPECT_EQ(root->FindByPath("X/LEAF", "")->GetParamValue("v", ""), "1");
  EXPECT_EQ(root->FindByPath("a/c", ""), nullptr);
  // The preferred child path is searched first, then the node's own children.
  EXPECT_EQ(root->FindByPath("z", "content")->GetName(), "item");
  EXPECT_EQ(root->FindByPath("z", "")->GetName(), "z");
}

TEST(XMLStorage, CopiesCarryNamesBetweenDocuments) {
  auto source = Parse("<src><piece k='v'>text<deep x='1'/></piece></src>");
  // A document read from the binary form has a name table of its own.
  TXmlDocument built(std::make_shared<TXmlNameTable>());
  built.DocumentNode()->AppendChild(built.CreateElement("target"));
  auto target = LoadStorageFromString(built.GetBinaryText());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetName(), "target");
  ASSERT_TRUE(target->AddChildCopy(source->FindChild("piece")));
  ASSERT_TRUE(target->InsertChildCopy(source->FindChild("piece/deep"), "piece"));
  EXPECT_EQ(target->GetContent(), "<deep x=\"1\"/><piece k=\"v\">text<deep x=\"1\"/></piece>");
  EXPECT_FALSE(target->AddChildCopy(nullptr));
  // Inserting before a path that finds nothing appends.
  ASSERT_TRUE(target->InsertChildCopy(source, "nowhere"));
  EXPECT_EQ(target->GetChild("", 2)->GetName(), "src");
}

TEST(XMLStorage, StorageWithoutNodeGivesDefaults) {
  auto storage = std::make_shared<TXMLStorage>();
  EXPECT_EQ(storage->GetName(), "");
  EXPECT_EQ(storage->GetParamCount(), 0);
  EXPECT_EQ(storage->GetParamValue("a", 3), "3");
  EXPECT_EQ(storage->GetChildCount(""), 0);
  EXPECT_EQ(storage->AddChild("x"), nullptr);
  EXPECT_EQ(storage->FindByPath("x", ""), nullptr);
  std::string text;
  EXPECT_FALSE(storage->SaveToString(text));
  EXPECT_FALSE(storage->SaveToFile("unused.ini", true));
}

TEST(XMLStorage, TextEncodings) {
  // Without a declaration the text is UTF-8; a declared ANSI encoding is read unchanged.
  EXPECT_EQ(Parse("<a v='\xC3\xA9'/>")->GetParamValue("v", ""), "\xE9");
  EXPECT_EQ(Parse("<?xml version='1.0' encoding='windows-1251'?><a v='\xE9'/>")->GetParamValue("v", ""),
            "\xE9");
  EXPECT_EQ(Parse("<?xml version='1.0' encoding='UTF-8'?><a v='\xE2\x82\xAC'/>")->GetParamValue("v", ""),
            "\x80");
  EXPECT_EQ(Parse("<a v='&#233;&#x20AC;&lt;'/>")->GetParamValue("v", ""), "\xE9\x80<");
  // A byte-order mark does not stop the document.
  EXPECT_EQ(Parse("\xEF\xBB\xBF<a v='\xC3\xA9'/>")->GetParamValue("v", ""), "\xE9");
  // Text that is not UTF-8 although it claims to be is read as ANSI, not lost.
  EXPECT_EQ(Parse("<a v='caf\xE9'/>")->GetParamValue("v", ""), "caf\xE9");
  // The declaration is kept as an instruction with its attributes.
  auto doc = LoadXmlFromBuffer("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>");
  const TXmlNode* decl = doc->DocumentNode()->FirstChild();
  ASSERT_EQ(decl->Kind(), TXmlNodeKind::ProcessingInstruction);
  EXPECT_EQ(decl->Name(), "xml");
  EXPECT_EQ(decl->GetAttr("encoding")->AsString(), "windows-1251");
}

TEST(XMLStorage, TextParserKeepsMarkupAndDropsIndentation) {
  auto doc = LoadXmlFromBuffer(
      "<r>\n  <a>x &amp; y</a>\n  <!-- note -->\n  <?pi some data?>\n  <b><![CDATA[<raw>]]></b>\r\n</r>");
  const TXmlNode* r = doc->DocumentElement();
  ASSERT_EQ(r->ChildCount(), 4u);
  EXPECT_EQ(r->FirstChild()->Text(), "x & y");
  EXPECT_EQ(r->FirstChild()->Next()->Kind(), TXmlNodeKind::Comment);
  EXPECT_EQ(r->FirstChild()->Next()->Value().AsString(), " note ");
  const TXmlNode* pi = r->FirstChild()->Next()->Next();
  EXPECT_EQ(pi->Name(), "pi");
  EXPECT_EQ(pi->Value().AsString(), "some data");
  EXPECT_EQ(r->LastChild()->FirstChild()->Kind(), TXmlNodeKind::CData);
  EXPECT_EQ(doc->GetXML(), "<r><a>x &amp; y</a><!-- note --><?pi some data?><b><![CDATA[<raw>]]></b></r>");
}

TEST(XMLStorage, TextParserRefusesWhatItShould) {
  const char* bad[] = {
      "",
      "<a>",
      "<a><b></a>",
      "<a></b>",
      "<a/><b/>",
      "text<a/>",
      "<a/>text",
      "<a",
      "<a b=\"1",
      "<1a/>",
      "<a b=x/>",
      "<a b=\"1\"c=\"2\"/>",
      "<a x='1' x='2'/>",
      "<a b=\"<\"/>",
      "<a>]]></a>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#;</a>",
      "<a>&amp</a>",
      "<a>\x01</a>",
      "<a><![CDATA[x</a>",
      "<![CDATA[x]]><a/>",
      "<!-- a -- b --><a/>",
      "<a><!-- open</a>",
      "<?xml version=\"1.0\"?>",
      "<?xml encoding=\"utf-8\"?><a/>",
      "<?xml version=\"1.0\" other=\"x\"?><a/>",
      "<a><?xml version=\"1.0\"?></a>",
      "<a><?pi data</a>",
      "<!ELEMENT a ANY><a/>",
      "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>",  // no document types, so no entity expansion
  };
  for (const char* text : bad) EXPECT_THROW(LoadXmlFromBuffer(text), EXmlParseError) << text;
  std::string deep;
  for (int i = 0; i <= kMaxXmlDepth; ++i) deep += "<a>";
  EXPECT_THROW(LoadXmlFromBuffer(deep), EXmlParseError);
  try {
    LoadXmlFromBuffer("<a>\n  <b>\n</a>");
    FAIL();
  } catch (const EXmlParseError& e) {
    EXPECT_STREQ(e.what(), "XML parse error: mismatched tag at line 3, column 1");
  }
}

// A file of the configuration folder is outside input: a document nested 200,000 deep, in any form
// the reader takes, fails as a reading error rather than running the stack out.
TEST(XMLStorage, ADocumentNestedFarTooDeeplyFailsAsAReadingError) {
  constexpr int kDepth = 200000;
  std::string open, attributes, closed;
  for (int i = 0; i < kDepth; ++i) {
    open += "<a>";
    attributes += "<a b=\"1\">";
  }
  closed = open;
  for (int i = 0; i < kDepth; ++i) closed += "</a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : closed) utf16 += std::string{c, '\0'};
  const struct {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"unclosed", open},
      {"closed", closed},
      {"with attributes", attributes},
      {"after a declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + open},
      {"UTF-16", utf16},
  };
  TTempFolder folder;
  for (const auto& c : cases) {
    EXPECT_THROW(LoadStorageFromString(c.Bytes), std::exception) << c.What;
    folder.Write("deep.ini", c.Bytes);
    EXPECT_THROW(LoadStorageFromFile(folder.File("deep.ini")), std::exception) << c.What;
  }
}

TEST(XMLStorage, TextParserNormalisesAsXmlDoes) {
  const struct {
    const char* text;
    const char* attribute;  // value of the root's attribute v
    const char* value;      // the root's text
  } cases[] = {
      {"<a v=\"x\ny\tz\r\nw\"/>", "x y z w", ""},
      {"<a v=\"x&#10;y&#9;z&#13;\"/>", "x\ny\tz\r", ""},
      {"<a v='single \"quoted\"'/>", "single \"quoted\"", ""},
      {"<a>x\r\ny\rz</a>", nullptr, "x\ny\nz"},
      {"<a>&lt;&gt;&amp;&quot;&apos;</a>", nullptr, "<>&\"'"},
      {"<a>&#x1F600;</a>", nullptr, "??"},  // beyond the code page
      {"<a><![CDATA[]]></a>", nullptr, ""},
      {"<a><![CDATA[a\r\nb]]></a>", nullptr, "a\nb"},
      {"<a> lead and trail </a>", nullptr, " lead and trail "},
      {"<a>x]y]]z</a>", nullptr, "x]y]]z"},
  };
  for (const auto& c : cases) {
    auto root = LoadStorageFromString(c.text);
    ASSERT_NE(root, nullptr) << c.text;
    if (c.attribute) {
      EXPECT_EQ(root->GetParamValue("v", "?"), c.attribute) << c.text;
    }
    EXPECT_EQ(root->GetValue(), c.value) << c.text;
  }
  auto doc =
      LoadXmlFromBuffer("<?xml version=\"1.0\" standalone='yes'?>\n<!-- c --><a/><!-- after -->\n<?pi?>  ");
  EXPECT_EQ(doc->DocumentNode()->ChildCount(), 5u);
  EXPECT_EQ(doc->DocumentNode()->FirstChild()->AttrText(1), "yes");
  EXPECT_EQ(doc->DocumentNode()->LastChild()->Name(), "pi");
}

TEST(XMLStorage, SerialisedTextReadsBackTheSame) {
  auto storage = CreateStorageFile("root");
  auto root = std::dynamic_pointer_cast<IHierStorage>(storage);
  const std::string tricky = "quote\" amp& lt< gt> tab\t nl\n cr\r end \xE9\x80";
  root->SetParamValue("attr", tricky);
  root->AddChild("text")->SetValue(tricky);
  root->AddChild("cdata")->SetContent("<x/>");
  std::string text;
  ASSERT_TRUE(storage->SaveToString(text));
  auto again = LoadStorageFromString(text);
  EXPECT_EQ(again->GetParamValue("attr", ""), tricky);
  EXPECT_EQ(again->FindChild("text")->GetValue(), tricky);
  EXPECT_EQ(again->FindChild("cdata")->GetContent(), "<x/>");
}

// Whatever a parameter or a value holds comes back from the text form as it went in (a NUL
// has no XML form and is left out): control characters, blanks only, every byte.
TEST(XMLStorage, EveryValueSurvivesTheTextForm) {
  std::vector<std::string> values = {
      "\x01", "a\x1F" "b", "\x0B\x0C\x1B", " ", "\t", "\r", "\n", " \r\n\t ", "  x  ", "nul\0dropped",
      "]]>", "--", "?>", "\xE9\x80\xFF", "&#1;", "",
  };
  values[9] = std::string("nul\0dropped", 11);
  std::mt19937 random(20261213);
  for (int i = 0; i < 300; ++i) {
    std::string bytes(random() % 24, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 4 ? random() % 0x40 : random() % 0x100);
    values.push_back(bytes);
  }
  for (const std::string& value : values) {
    auto file = CreateStorageFile("root");
    auto root = std::dynamic_pointer_cast<IHierStorage>(file);
    root->SetParamValue("p", value);
    root->AddChild("v")->SetValue(value);
    std::string text;
    ASSERT_TRUE(file->SaveToString(text));
    std::string expected = value;
    std::erase(expected, '\0');
    auto again = LoadStorageFromString(text);
    ASSERT_NE(again, nullptr) << text;
    EXPECT_EQ(again->GetParamValue("p", "?"), expected) << text;
    EXPECT_EQ(again->FindChild("v")->GetValue(), expected) << text;
  }
}

TEST(XMLStorage, FourByteUtf8IsDecodedNotTakenForAnsi) {
  // U+1F600 beside an e acute: the file stays UTF-8 (the character is beyond the code page).
  auto root = Parse("<a v='\xF0\x9F\x98\x80 \xC3\xA9'>\xF0\x90\x80\x80</a>");
  EXPECT_EQ(root->GetParamValue("v", ""), "?? \xE9");
  EXPECT_EQ(root->GetValue(), "??");
  // Out of range or cut short: not UTF-8, read as ANSI.
  EXPECT_EQ(Parse("<a v='\xF4\x90\x80\x80'/>")->GetParamValue("v", ""), "\xF4\x90\x80\x80");
  EXPECT_EQ(Parse("<a v='\xF0\x9F\x98'/>")->GetParamValue("v", ""), "\xF0\x9F\x98");
  wchar_t units[4];
  EXPECT_EQ(Utf8ToUnicode(units, 4, "\xF0\x9F\x98\x80", 4), 3);
  EXPECT_EQ(units[0], static_cast<wchar_t>(0xD83D));
  EXPECT_EQ(units[1], static_cast<wchar_t>(0xDE00));
  EXPECT_EQ(Utf8ToUnicode(units, 2, "\xF0\x9F\x98\x80", 4), 1);  // no room for both halves
  EXPECT_EQ(Utf8ToUnicode(units, 4, "\xF8\x88\x80\x80\x80", 5), -1);
}

// Text beyond the ANSI code page (typed into the configuration program, or a window's title)
// is kept as wide text: exact through both stored forms, written as character references in
// the text form; text that the code page holds is stored as ANSI exactly as before.
TEST(XMLStorage, TextsBeyondTheCodePageSurviveBothForms) {
  TTempFolder folder;
  const std::wstring cases[] = {
      L"\u00DCberblick \u6771\u4EAC \xD83D\xDE80", L"\u6771", L" \u6771 ", L"a&<>\"'\u6771\r\n\t ", L"\xD83D\xDE80",
      L"\u0100 best fit is no fit", L"\u6771" + std::wstring(40000, L'x'),
  };
  for (const std::wstring& value : cases) {
    const std::string shown = WideToAnsi(value);
    auto file = CreateStorageFile("root");
    auto root = std::dynamic_pointer_cast<IHierStorage>(file);
    root->SetParamValue("p", TXmlValue::Wide(value));
    root->AddChild("v")->SetValue(TXmlValue::Wide(value));
    std::string text;
    ASSERT_TRUE(file->SaveToString(text));
    EXPECT_NE(text.find("&#"), std::string::npos);
    ASSERT_TRUE(file->SaveToFile(folder.File("w.ini"), true));
    const auto fromText = LoadStorageFromString(text);
    const auto fromBinary = LoadStorageFromFile(folder.File("w.ini"));
    for (const auto& loaded : {fromText, fromBinary}) {
      ASSERT_NE(loaded, nullptr) << text.substr(0, 200);
      std::wstring wide;
      ASSERT_TRUE(loaded->GetParamWideText(0, wide));
      EXPECT_EQ(wide, value);
      ASSERT_TRUE(loaded->FindChild("v")->GetWideValue(wide));
      EXPECT_EQ(wide, value);
      // The ANSI getters give what the code page can show, as before.
      EXPECT_EQ(loaded->GetParamValue("p", ""), shown);
      EXPECT_EQ(loaded->FindChild("v")->GetValue(), shown);
    }
  }
  // The same from raw UTF-8, as an editor saves it.
  auto raw = Parse("<a v='\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC'>\xF0\x9F\x9A\x80</a>");
  std::wstring wide;
  ASSERT_TRUE(raw->GetParamWideText(0, wide));
  EXPECT_EQ(wide, L"\u00DC \u6771\u4EAC");
  ASSERT_TRUE(raw->GetWideValue(wide));
  EXPECT_EQ(wide, L"\xD83D\xDE80");
}

TEST(XMLStorage, WideTextTheCodePageHoldsIsStoredAsAnsiByteForByte) {
  TTempFolder folder;
  auto save = [&](const TXmlValue& value, const char* name) {
    auto file = CreateStorageFile("root");
    auto root = std::dynamic_pointer_cast<IHierStorage>(file);
    root->SetParamValue("p", value);
    root->AddChild("v")->SetValue(value);
    EXPECT_TRUE(file->SaveToFile(folder.File(std::string(name) + ".ini"), true));
    EXPECT_TRUE(file->SaveToFile(folder.File(std::string(name) + ".xml"), false));
    std::wstring wide;
    EXPECT_FALSE(root->GetParamWideText(0, wide));
  };
  save(TXmlValue("caf\xE9 \x80"), "ansi");
  save(TXmlValue::Wide(L"caf\u00E9 \u20AC"), "wide");
  EXPECT_EQ(folder.Read("wide.ini"), folder.Read("ansi.ini"));
  EXPECT_EQ(folder.Read("wide.xml"), folder.Read("ansi.xml"));
  // A lone surrogate has no form: it is stored as the code page shows it.
  auto file = CreateStorageFile("root");
  auto root = std::dynamic_pointer_cast<IHierStorage>(file);
  root->SetParamValue("p", TXmlValue::Wide(std::wstring(L"x\xD800y")));
  std::string text;
  ASSERT_TRUE(file->SaveToString(text));
  EXPECT_EQ(LoadStorageFromString(text)->GetParamValue("p", ""), "x?y");
}

TEST(XMLStorage, MarkupTheTextFormCannotHoldIsWrittenSoItReadsBack) {
  auto doc = std::make_shared<TXmlDocument>();
  TXmlNode* root = doc->CreateElement("r");
  doc->DocumentNode()->AppendChild(root);
  root->AppendChild(doc->CreateComment("a--b-"));
  root->AppendChild(doc->CreateProcessingInstruction(doc->Names().NameToIndex("pi"), "x?>y?>"));
  root->AppendChild(doc->CreateCData(std::string("c\x01" "d")));
  const std::string text = doc->GetXML();
  auto again = LoadXmlFromBuffer(text);
  const TXmlNode* r = again->DocumentElement();
  ASSERT_NE(r, nullptr) << text;
  std::string pi;
  for (const TXmlNode* n = r->FirstChild(); n; n = n->Next())
    if (n->Kind() == TXmlNodeKind::ProcessingInstruction) pi += n->ValueText();
  EXPECT_EQ(pi, "x?>y?>");
  EXPECT_EQ(r->FirstChild()->Kind(), TXmlNodeKind::Comment);
  EXPECT_EQ(r->LastChild()->ValueText(), "c\x01" "d");
  // The declaration's values have no references: a quote in one is kept by the other quotes.
  auto declared = std::make_shared<TXMLStorage>();
  ASSERT_TRUE(declared->LoadFromString("<?xml version='1.0' standalone='\"a&b'?><r/>"));
  std::string saved;
  ASSERT_TRUE(declared->SaveToString(saved));
  EXPECT_EQ(saved, "<?xml version=\"1.0\" standalone='\"a&b'?><r/>");
  EXPECT_EQ(LoadXmlFromBuffer(saved)->GetXML(true), saved);

  // A name the parser would not read back is refused when saved: the old file stays.
  for (const char* name : {"has space", "1st", "a<b", ""}) {
    auto file = CreateStorageFile("root");
    auto storage = std::dynamic_pointer_cast<IHierStorage>(file);
    storage->AddChild("ok")->SetParamValue(name, "1");
    storage->AddChild(name);
    std::string saved;
    EXPECT_FALSE(file->SaveToString(saved)) << name << ": " << saved;
    TTempFolder folder;
    folder.Write("keep.ini", "<old/>");
    EXPECT_FALSE(file->SaveToFile(folder.File("keep.ini"), false)) << name;
    EXPECT_EQ(folder.Read("keep.ini"), "<old/>");
  }
}

// A file with more distinct names than one document may have fails alone; the process-wide
// table keeps room for every later document.
TEST(XMLStorage, TooManyNamesFailOneDocumentOnly) {
  const int32_t before = TXmlNameTable::Global()->Count();
  std::string hostile = "<r>";
  for (size_t i = 0; i <= kMaxXmlDocumentNames; ++i) hostile += "<n" + std::to_string(i) + "_hostile/>";
  hostile += "</r>";
  EXPECT_THROW(LoadXmlFromBuffer(hostile), EXmlParseError);
  EXPECT_LE(TXmlNameTable::Global()->Count() - before, static_cast<int32_t>(kMaxXmlDocumentNames) + 1);
  EXPECT_EQ(Parse("<later v='1'/>")->GetParamValue("v", ""), "1");
}

TEST(XMLStorage, SignatureFollowedByNonZeroIsText) {
  std::string bytes(kBinaryXmlSignature);
  bytes += std::string("\x01\0\0\0", 4);
  EXPECT_THROW(LoadXmlFromBuffer(bytes), EXmlParseError);
  auto storage = std::make_shared<TXMLStorage>();
  EXPECT_FALSE(storage->LoadFromString(bytes));
}

TEST(XMLStorage, FilesLoadAndSaveInBothForms) {
  TTempFolder folder;
  auto file = CreateStorageFile("settings");
  auto root = std::dynamic_pointer_cast<IHierStorage>(file);
  root->SetParamValue("name", "caf\xE9");
  root->AddChild("item")->SetValue("v");

  ASSERT_TRUE(file->SaveToFile(folder.File("a.ini"), true));
  EXPECT_EQ(folder.Read("a.ini").substr(0, 14), std::string(kBinaryXmlSignature));
  ASSERT_TRUE(file->SaveToFile(folder.File("a.xml"), false));
  EXPECT_EQ(folder.Read("a.xml"), "<settings name=\"caf\xC3\xA9\"><item>v</item></settings>");

  for (const char* name : {"a.ini", "a.xml"}) {
    auto loaded = LoadStorageFromFile(folder.File(name));
    ASSERT_NE(loaded, nullptr) << name;
    EXPECT_EQ(loaded->GetParamValue("name", ""), "caf\xE9");
    EXPECT_EQ(loaded->FindChild("item")->GetValue(), "v");
    auto viaFile = std::make_shared<TXMLStorage>();
    EXPECT_TRUE(viaFile->LoadFromFile(folder.File(name)));
    EXPECT_EQ(viaFile->GetName(), "settings");
  }
  EXPECT_EQ(LoadStorageFromFile(folder.File("missing.ini")), nullptr);
  EXPECT_FALSE(std::make_shared<TXMLStorage>()->LoadFromFile(folder.File("missing.ini")));
  EXPECT_EQ(folder.FileCount(), 2u);  // no temporary files left behind
}

TEST(XMLStorage, LoadingErrorsNameTheFile) {
  TTempFolder folder;
  folder.Write("broken.ini", std::string(kBinaryXmlSignature) + std::string(4, '\0') + "\x05");
  try {
    LoadStorageFromFile(folder.File("broken.ini"));
    FAIL();
  } catch (const EStorageError& e) {
    EXPECT_STREQ(e.what(), "Cannot open broken.ini file: \r\nData reading error");
  }
  folder.Write("bad.xml", "<a><b></a>");
  EXPECT_THROW(LoadStorageFromFile(folder.File("bad.xml")), EStorageError);
  EXPECT_FALSE(std::make_shared<TXMLStorage>()->LoadFromFile(folder.File("bad.xml")));
}

TEST(XMLStorage, SavingNeverLosesTheOldFileAndReportsFailure) {
  TTempFolder folder;
  auto file = CreateStorageFile("new");
  // The built-in data is never written, and saying so is a failure.
  EXPECT_FALSE(file->SaveToFile("res:iniresource/center.ini", true));
  // A folder that does not exist.
  EXPECT_FALSE(file->SaveToFile(folder.File("no/such/folder/x.ini"), true));

  folder.Write("keep.ini", "<old/>");
  // A write that is given up before it is complete leaves the old file as it was.
  {
    auto stream = OpenConfigStream(folder.File("keep.ini"), false);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer("partial", 7);
    EXPECT_EQ(folder.Read("keep.ini"), "<old/>");  // untouched while the new one is written
  }
  EXPECT_EQ(folder.Read("keep.ini"), "<old/>");
  EXPECT_EQ(folder.FileCount(), 1u);
  ASSERT_TRUE(file->SaveToFile(folder.File("keep.ini"), false));
  EXPECT_EQ(folder.Read("keep.ini"), "<new/>");
  EXPECT_EQ(folder.FileCount(), 1u);
}

// A save that died left its temporary file: the next save in the folder removes it, and
// only files of that naming that are old enough that no save can still be writing them.
TEST(XMLStorage, SavingRemovesStaleTemporaryFilesOfTheFolder) {
  TTempFolder folder;
  const auto yesterday = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  const char* stale = "rules.ini.~zqAb12z9";
  const char* kept[] = {"fresh.ini.~zqAb12z9", "short.ini.~zq12345", "other.ini.~zq12345!", "notes.tmp",
                        "rules.ini"};
  folder.Write(stale, "<half");
  for (const char* name : kept) folder.Write(name, "x");
  std::filesystem::last_write_time(folder.Path() / stale, yesterday);
  for (const char* name : kept)
    if (std::string(name) != "fresh.ini.~zqAb12z9") std::filesystem::last_write_time(folder.Path() / name, yesterday);

  ASSERT_TRUE(CreateStorageFile("options")->SaveToFile(folder.File("options.ini"), false));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / stale));
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(folder.Path() / name)) << name;
  EXPECT_EQ(folder.Read("options.ini"), "<options/>");
}

TEST(XMLStorage, DeclarationIsWrittenAsUtf8WhenSavedAsText) {
  auto storage = std::make_shared<TXMLStorage>();
  ASSERT_TRUE(storage->LoadFromString("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a v=\"\xE9\"/>"));
  std::string text;
  ASSERT_TRUE(storage->SaveToString(text));
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?><a v=\"\xC3\xA9\"/>");
  auto again = LoadStorageFromString(text);
  EXPECT_EQ(again->GetParamValue("v", ""), "\xE9");
}

TEST(XMLStorage, CreateNewAndObjects) {
  struct TObject : IPersistObject {
    std::string Loaded;
    void Load(const IHierStoragePtr& storage) override { Loaded = storage->GetParamValue("x", ""); }
    void Save(const IHierStoragePtr& storage) override { storage->SetParamValue("x", "saved"); }
    std::string GetElementName() const override { return "object"; }
  } object;
  auto file = CreateStorageFile("object");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->SaveObject(&object));
  EXPECT_TRUE(file->LoadObject(&object));
  EXPECT_EQ(object.Loaded, "saved");
  EXPECT_TRUE(file->LoadObject(nullptr));
}

TEST(Utf8, ConversionsFollowTheirRules) {
  char bytes[16];
  const wchar_t text[] = L"a\x00E9\x20AC";
  EXPECT_EQ(UnicodeToUtf8(bytes, sizeof(bytes), text, 3), 7);
  EXPECT_EQ(std::string(bytes), "a\xC3\xA9\xE2\x82\xAC");
  // A unit whose bytes do not fit is left out; the zero byte always fits.
  EXPECT_EQ(UnicodeToUtf8(bytes, 4, text, 3), 4);
  EXPECT_EQ(std::string(bytes), "a\xC3\xA9");
  EXPECT_EQ(UnicodeToUtf8(bytes, sizeof(bytes), nullptr, 3), 0);
  // Surrogates are encoded one by one.
  const wchar_t pair[] = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  EXPECT_EQ(UTF8Encode(std::wstring_view(pair, 2)), "\xED\xA0\xBD\xED\xB8\x80");

  wchar_t units[8];
  EXPECT_EQ(Utf8ToUnicode(units, 8, "a\xC3\xA9\xE2\x82\xAC", 6), 4);
  EXPECT_EQ(std::wstring(units), L"a\x00E9\x20AC");
  EXPECT_EQ(Utf8ToUnicode(units, 8, "\xC3", 1), -1);      // cut short
  EXPECT_EQ(Utf8ToUnicode(units, 8, "\xC3\x41", 2), -1);  // not a continuation byte
  EXPECT_EQ(Utf8ToUnicode(units, 8, "\xE2\x82\x41", 3), -1);
  EXPECT_EQ(Utf8ToUnicode(units, 8, nullptr, 3), 0);
  EXPECT_EQ(Utf8ToUnicode(units, 2, "abc", 3), 2);  // stops at the capacity, ends with zero
  EXPECT_EQ(std::wstring(units), L"a");

  EXPECT_EQ(UTF8Decode(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(UTF8Decode("x\xFF"), L"");
  EXPECT_EQ(UTF8Encode(L""), "");
  EXPECT_EQ(StorageWideToAnsi(StorageAnsiToWide("caf\xE9 \x80")), "caf\xE9 \x80");
}
