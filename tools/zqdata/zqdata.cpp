// zqdata to-binary IN OUT   XML text (or binary) to the binary form
// zqdata to-text IN OUT     binary (or text) to XML text (UTF-8)
// zqdata pack DIR OUT       every document of DIR, in binary form, into the zip OUT; a member
//                           is named after its file, without a trailing ".xml"
// zqdata skin DIR OUT [DRAWN]  a skin's source folder (skin.xml, NAME.glyph pixel grids, NAME.bg
//                           background descriptions) and the BMPs of DRAWN (the pictures
//                           scripts/draw-skins made for it) into its package zip of BMPs
// Exit code 0 on success; 1 with the reading error's text on bad input; 2 for wrong usage.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/ResourceReader.h"
#include "support/XMLStorage.h"
#include "support/XmlDocument.h"
#include "tools/zqdata/SkinPackage.h"

namespace {

class EToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document with a name table of its own, so that its binary form lists its own names
// only (documents parsed from text share one table per process).
std::shared_ptr<TXmlDocument> WithOwnNames(const TXmlDocument& source) {
  auto document = std::make_shared<TXmlDocument>(std::make_shared<TXmlNameTable>());
  const TXmlNode* from = source.DocumentNode();
  TXmlNode* to = document->DocumentNode();
  for (size_t i = 0; i < from->AttrCount(); ++i) to->SetAttr(from->AttrName(i), from->AttrValue(i));
  for (const TXmlNode* child = from->FirstChild(); child; child = child->Next())
    to->AppendChild(document->ImportNode(*child));
  return document;
}

std::shared_ptr<TXmlDocument> Load(const std::string& path) {
  auto document = LoadXmlFromFile(path);  // EStorageError carries the reading error
  if (!document) throw EToolError("Cannot open " + path);
  return WithOwnNames(*document);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  TShareAwareFileWriteStream stream(path);
  stream.WriteBuffer(bytes.data(), bytes.size());
  if (!stream.Commit()) throw EToolError("Cannot write " + path);
}

int ToBinary(const std::string& in, const std::string& out) {
  WriteFile(out, Load(in)->GetBinaryText());
  return 0;
}

int ToText(const std::string& in, const std::string& out) {
  auto storage = std::make_shared<TXMLStorage>();
  auto document = Load(in);
  storage->SetNode(document->DocumentElement(), document);
  if (!storage->SaveToFile(out, false)) throw EToolError("Cannot write " + out);
  return 0;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw EToolError("Cannot open " + path.string());
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0;) bytes.append(buffer, n);
  return bytes;
}

int Pack(const std::string& dir, const std::string& out) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  struct TMember {
    std::string Name;
    std::string Bytes;
  };
  std::vector<TMember> members;
  std::set<std::string> names;
  for (const auto& file : files) {
    const std::string fileName = file.filename().string();
    std::string member = fileName;
    if (member.size() > 4 && member.compare(member.size() - 4, 4, ".xml") == 0)
      member.resize(member.size() - 4);
    if (!names.insert(member).second) throw EToolError("Two files give the member " + member);
    std::shared_ptr<TXmlDocument> document;
    try {
      document = LoadXmlFromBuffer(ReadWholeFile(file));
    } catch (const std::exception& e) {
      throw EToolError("Cannot open " + fileName + " file: \r\n" + e.what());
    }
    if (!document) throw EToolError("Cannot open " + fileName);
    members.push_back({member, WithOwnNames(*document)->GetBinaryText()});
  }

  // Written beside the target and moved over it, with fixed times so that the same data
  // always gives the same bytes.
  const std::string temp = out + ".tmp";
  zipFile zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw EToolError("Cannot create " + out);
  bool ok = true;
  for (const auto& m : members) {
    zip_fileinfo info{};
    info.dosDate = (0u << 25) | (1u << 21) | (1u << 16);  // 1980-01-01 00:00
    ok = zipOpenNewFileInZip64(zip, m.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                               0) == ZIP_OK &&
         zipWriteInFileInZip(zip, m.Bytes.data(), static_cast<unsigned>(m.Bytes.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
    if (!ok) break;
  }
  if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
  std::error_code error;
  if (ok) std::filesystem::rename(temp, out, error);
  if (!ok || error) {
    std::filesystem::remove(temp, error);
    throw EToolError("Cannot write " + out);
  }
  return 0;
}

int Usage() {
  std::fputs(
      "usage: zqdata to-binary IN OUT\n"
      "       zqdata to-text IN OUT\n"
      "       zqdata pack DIR OUT\n"
      "       zqdata skin DIR OUT [DRAWN]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "skin")) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "to-binary") return ToBinary(argv[2], argv[3]);
    if (command == "to-text") return ToText(argv[2], argv[3]);
    if (command == "pack") return Pack(argv[2], argv[3]);
    if (command == "skin") {
      zqdata::PackSkin(argv[2], argv[3], argc == 5 ? argv[4] : "");
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zqdata: %s\n", e.what());
    return 1;
  }
  return Usage();
}
