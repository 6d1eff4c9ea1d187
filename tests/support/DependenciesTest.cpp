// The third-party code the build compiles from Debian's sources works in every tree.
#include <expat.h>
#include <gtest/gtest.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "support/ProcAddress.h"
#endif

#include "tests/testlib/TestFiles.h"

TEST(Dependencies, ZlibCrcOfKnownText) {
  const char text[] = "123456789";
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(text), 9), 0xCBF43926u);
}

TEST(Dependencies, MinizipWritesAndReadsAMember) {
  const zqtest::TempFolder folder;
  const auto path = folder.File("deps_test.zip");
  const std::string payload(5000, 'z');
  {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, "dir/member.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, payload.data(), static_cast<unsigned>(payload.size())), ZIP_OK);
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
  }
  unzFile uf = unzOpen(path.c_str());
  ASSERT_NE(uf, nullptr);
  ASSERT_EQ(unzLocateFile(uf, "dir/member.txt", 0), UNZ_OK);
  ASSERT_EQ(unzOpenCurrentFile(uf), UNZ_OK);
  std::string read(payload.size() + 10, '\0');
  const int n = unzReadCurrentFile(uf, read.data(), static_cast<unsigned>(read.size()));
  unzCloseCurrentFile(uf);
  unzClose(uf);
  ASSERT_EQ(n, static_cast<int>(payload.size()));
  read.resize(n);
  EXPECT_EQ(read, payload);
}

TEST(Dependencies, ExpatReportsElementsAndRejectsBrokenText) {
  int elements = 0;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(
      parser, [](void* data, const XML_Char*, const XML_Char**) { ++*static_cast<int*>(data); });
  const char good[] = "<a><b x='1'/><c/></a>";
  EXPECT_EQ(XML_Parse(parser, good, sizeof(good) - 1, 1), XML_STATUS_OK);
  EXPECT_EQ(elements, 3);
  XML_ParserReset(parser, nullptr);
  const char bad[] = "<a><b></a>";
  EXPECT_EQ(XML_Parse(parser, bad, sizeof(bad) - 1, 1), XML_STATUS_ERROR);
  XML_ParserFree(parser);
}

#ifdef _WIN32
// PCRE is not linked in: the programs load it from their folder at run time.
TEST(Dependencies, PcreLoadsFromTheProgramFolderAndMatches) {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path);
  dll = dll.substr(0, dll.find_last_of('\\') + 1) + (sizeof(void*) == 8 ? "pcre64.dll" : "pcre32.dll");
  HMODULE pcre = ::LoadLibraryA(dll.c_str());
  ASSERT_NE(pcre, nullptr) << dll;
  using Compile = void* (*)(const char*, int, const char**, int*, const unsigned char*);
  using Exec = int (*)(const void*, const void*, const char*, int, int, int, int*, int);
  auto compile = GetProcAddressAs<Compile>(pcre, "pcre_compile");
  auto exec = GetProcAddressAs<Exec>(pcre, "pcre_exec");
  auto** freeFn = GetProcAddressAs<void (**)(void*)>(pcre, "pcre_free");
  ASSERT_TRUE(compile && exec && freeFn);
  const char* error = nullptr;
  int offset = 0;
  void* re = compile("^Note(pad|book)$", 0, &error, &offset, nullptr);
  ASSERT_NE(re, nullptr) << error;
  int ovector[30];
  EXPECT_EQ(exec(re, nullptr, "Notepad", 7, 0, 0, ovector, 30), 2);
  EXPECT_LT(exec(re, nullptr, "Wordpad", 7, 0, 0, ovector, 30), 0);
  (*freeFn)(re);
  ::FreeLibrary(pcre);
}
#endif
