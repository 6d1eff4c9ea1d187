// The built-in data as the programs see it: every document of data/iniresource read through
// "res:iniresource/..." equals the document of its source file. Under Windows the data comes
// from this program's own linked resource; natively the packed zip is registered instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ResourceReader.h"
#include "support/XMLStorage.h"

namespace {
std::string DataFolder() {
  std::string folder = ZQ_DATA_DIR;
#ifdef _WIN32
  std::replace(folder.begin(), folder.end(), '/', '\\');
  folder = "Z:" + folder;  // Wine's drive for the build machine's root
#endif
  return folder;
}

class IniResource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifndef _WIN32
    std::ifstream zip(ZQ_INIRESOURCE_ZIP, std::ios::binary);
    RegisterResourceBlob("iniresource",
                         std::string(std::istreambuf_iterator<char>(zip), std::istreambuf_iterator<char>()));
#endif
  }
};
}  // namespace

TEST_F(IniResource, EveryDocumentReadsFromTheResourceAsFromItsSource) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
    std::string member = entry.path().filename().string();
    if (member[0] == '.') continue;
    if (member.size() > 4 && member.substr(member.size() - 4) == ".xml") member.resize(member.size() - 4);
    SCOPED_TRACE(member);
    auto fromResource = LoadXmlFromFile("res:iniresource/" + member);
    ASSERT_NE(fromResource, nullptr);
    auto fromSource = LoadXmlFromFile(entry.path().string());
    ASSERT_NE(fromSource, nullptr);
    EXPECT_EQ(fromResource->GetXML(), fromSource->GetXML());
    // Stored in binary form; names ignore case.
    auto stream = OpenConfigStream("RES:INIRESOURCE\\" + member);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(IsBinaryXmlText(ReadStreamToString(*stream).substr(0, 14)));
    ++count;
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(OpenConfigStream("res:iniresource/no-such-member.ini"), nullptr);
  EXPECT_FALSE(CreateStorageFile("x")->SaveToFile("res:iniresource/x.ini", true));
}
