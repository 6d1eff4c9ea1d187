// Configuration paths and their sources: folders, zip archives on disk and registered
// resources, the kept source, and the file streams.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/ResourceReader.h"
#include "support/crc_32.h"
#include "tests/testlib/TestFiles.h"

namespace {

namespace fs = std::filesystem;

struct TZipMember {
  std::string Name;
  std::string Bytes;
  bool BadCrc = false;
};

// A zip archive as bytes, written with minizip; a member with BadCrc is stored with a
// checksum that does not match its data.
std::string MakeZip(const std::vector<TZipMember>& members, const fs::path& where) {
  const std::string path = where.string();
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  EXPECT_NE(zip, nullptr);
  for (const auto& m : members) {
    zip_fileinfo info{};
    if (m.BadCrc) {
      EXPECT_EQ(zipOpenNewFileInZip2(zip, m.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1),
                ZIP_OK);
      zipWriteInFileInZip(zip, m.Bytes.data(), static_cast<unsigned>(m.Bytes.size()));
      zipCloseFileInZipRaw(zip, m.Bytes.size(), StrCrc32(m.Bytes) ^ 1);
    } else {
      EXPECT_EQ(
          zipOpenNewFileInZip(zip, m.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6),
          ZIP_OK);
      zipWriteInFileInZip(zip, m.Bytes.data(), static_cast<unsigned>(m.Bytes.size()));
      zipCloseFileInZip(zip);
    }
  }
  zipClose(zip, nullptr);
  std::ifstream in(where, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadAll(TStream* stream) {
  return stream ? ReadStreamToString(*stream) : std::string("<none>");
}

class ResourceReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConfigStreamCache(); }
  void TearDown() override { ResetConfigStreamCache(); }
  zqtest::TempFolder FFolder{"zq_res_"};
  const fs::path FRoot = FFolder.Path();
  void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Path(const fs::path& p) { return p.string(); }
};

}  // namespace

TEST_F(ResourceReaderTest, FolderSource) {
  Write(FRoot / "cfg" / "a.ini", "alpha");
  TResourceReader reader(Path(FRoot / "cfg"));
  EXPECT_EQ(reader.Mode(), TResourceReader::rmFolder);
  EXPECT_EQ(reader.ReadText("a.ini"), "alpha");
  EXPECT_EQ(reader.GetFileSize("a.ini"), 5);
  EXPECT_EQ(reader.OpenStream("b.ini"), nullptr);
  EXPECT_EQ(reader.GetFileSize("b.ini"), 0);
  EXPECT_FALSE(reader.GetFileList().has_value());
  EXPECT_EQ(TResourceReader(Path(FRoot / "nothing")).Mode(), TResourceReader::rmNone);
}

TEST_F(ResourceReaderTest, ZipArchiveOnDisk) {
  MakeZip({{"a.ini", "alpha"}, {"Sub/B.ini", std::string(100000, 'b')}, {"a.ini", "again"}},
          FRoot / "pack.zip");
  for (const std::string& location : {Path(FRoot / "pack.zip"), Path(FRoot / "pack")}) {
    TResourceReader reader(location);
    ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive) << location;
    EXPECT_FALSE(reader.HasNameCache());
    EXPECT_EQ(reader.ReadText("A.INI"), "alpha");
    EXPECT_EQ(reader.ReadText("sub\\b.ini"), std::string(100000, 'b'));
    EXPECT_EQ(reader.GetFileSize("sub/b.ini"), 100000);
    EXPECT_EQ(reader.OpenStream("c.ini"), nullptr);
    EXPECT_EQ(reader.GetFileList(), (std::vector<std::string>{"a.ini", "Sub/B.ini"}));
  }
}

TEST_F(ResourceReaderTest, DamagedArchivesGiveNothing) {
  const std::string zip = MakeZip({{"good.ini", "fine"}, {"bad.ini", "tampered", true}}, FRoot / "p.zip");
  TResourceReader reader(Path(FRoot / "p.zip"));
  ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive);
  EXPECT_EQ(reader.ReadText("good.ini"), "fine");
  EXPECT_EQ(reader.OpenStream("bad.ini"), nullptr);  // its checksum does not match
  EXPECT_EQ(reader.ReadText("good.ini"), "fine");    // and the archive is still usable

  Write(FRoot / "cut.zip", zip.substr(0, zip.size() / 2));
  EXPECT_EQ(TResourceReader(Path(FRoot / "cut.zip")).Mode(), TResourceReader::rmNone);
  Write(FRoot / "junk.zip", "not an archive at all");
  EXPECT_EQ(TResourceReader(Path(FRoot / "junk.zip")).Mode(), TResourceReader::rmNone);
}

TEST_F(ResourceReaderTest, MembersAboveTheSizeCapAreNotRead) {
  // A few kilobytes in the archive, more than the cap once inflated.
  MakeZip({{"small.ini", "fine"}, {"above.bin", std::string(TResourceReader::kMaxMemberSize + 1, '\0')}},
          FRoot / "bomb.zip");
  TResourceReader reader(Path(FRoot / "bomb.zip"));
  ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive);
  EXPECT_EQ(reader.OpenStream("above.bin"), nullptr);
  EXPECT_EQ(reader.ReadText("small.ini"), "fine");
}

TEST_F(ResourceReaderTest, LargeArchivesUseTheNameIndex) {
  std::vector<TZipMember> members;
  for (int i = 0; i < 1100; ++i) members.push_back({"dir/m" + std::to_string(i) + ".txt", std::to_string(i)});
  members.push_back({"dir/M7.TXT", "later"});  // the same name again, other case: the later one wins
  MakeZip(members, FRoot / "big.zip");
  TResourceReader reader(Path(FRoot / "big.zip"));
  ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive);
  EXPECT_TRUE(reader.HasNameCache());
  EXPECT_EQ(reader.ReadText("dir/m0.txt"), "0");
  EXPECT_EQ(reader.ReadText("DIR\\M1099.TXT"), "1099");
  EXPECT_EQ(reader.ReadText("dir/m7.txt"), "later");
  EXPECT_EQ(reader.OpenStream("dir/m1100.txt"), nullptr);
  EXPECT_EQ(reader.GetFileList()->size(), 1101u);
}

TEST_F(ResourceReaderTest, RegisteredResources) {
  RegisterResourceBlob("ZqTestRes", MakeZip({{"default.lng", "<l/>"}, {"sub/x.ini", "x"}}, FRoot / "r.zip"));
  TResourceReader reader("res:zqtestres");
  EXPECT_EQ(reader.Mode(), TResourceReader::rmArchive);
  EXPECT_TRUE(reader.IsResource());
  EXPECT_EQ(reader.Location(), "zqtestres");
  EXPECT_EQ(ReadAll(OpenConfigStream("res:ZQTESTRES/default.lng").get()), "<l/>");
  EXPECT_EQ(ReadAll(OpenConfigStream("RES:zqtestres/DEFAULT.LNG").get()), "<l/>");
  EXPECT_EQ(ReadAll(OpenConfigStream("res:zqtestres\\sub\\x.ini").get()), "x");
  EXPECT_EQ(OpenConfigStream("res:zqtestres/none.ini"), nullptr);
  EXPECT_EQ(OpenConfigStream("res:nosuchresource/default.lng"), nullptr);
  // The built-in data is never written.
  EXPECT_EQ(OpenConfigStream("res:zqtestres/default.lng", false), nullptr);
  EXPECT_EQ(ReadAll(OpenConfigStream("res:zqtestres/default.lng").get()), "<l/>");
  UnregisterResourceBlob("ZQTESTRES");
  ResetConfigStreamCache();
  EXPECT_EQ(OpenConfigStream("res:zqtestres/default.lng"), nullptr);
}

TEST_F(ResourceReaderTest, PathsLookOutwardsIntoArchives) {
  // No folder cfg, but cfg.zip: cfg/a.ini is its member a.ini, cfg/sub/b.ini its sub/b.ini.
  MakeZip({{"a.ini", "A"}, {"sub/b.ini", "B"}}, FRoot / "cfg.zip");
  EXPECT_EQ(ReadAll(OpenConfigStream(Path(FRoot / "cfg" / "a.ini")).get()), "A");
  ResetConfigStreamCache();
  EXPECT_EQ(ReadAll(OpenConfigStream(Path(FRoot / "cfg" / "sub" / "b.ini")).get()), "B");
  EXPECT_EQ(OpenConfigStream(Path(FRoot / "cfg" / "c.ini")), nullptr);
  EXPECT_EQ(OpenConfigStream(Path(FRoot / "elsewhere" / "a.ini")), nullptr);
}

TEST_F(ResourceReaderTest, TheLastSourceIsKept) {
  MakeZip({{"a.ini", "A"}}, FRoot / "cfg.zip");
  ASSERT_EQ(ReadAll(OpenConfigStream(Path(FRoot / "cfg" / "a.ini")).get()), "A");
  // A folder of the same name appears: below cfg, the kept archive answers, without others.
  Write(FRoot / "cfg" / "b.ini", "folder");
  EXPECT_EQ(OpenConfigStream(Path(FRoot / "cfg" / "b.ini")), nullptr);
  ResetConfigStreamCache();
  EXPECT_EQ(ReadAll(OpenConfigStream(Path(FRoot / "cfg" / "b.ini")).get()), "folder");
}

TEST_F(ResourceReaderTest, ProgramFolderAndCurrentFolder) {
  const std::string name = "zq_resource_reader_test.ini";
  std::string programFolder = GetProgramFolder();
#ifndef _WIN32
  std::replace(programFolder.begin(), programFolder.end(), '\\', '/');
#endif
  ASSERT_FALSE(programFolder.empty());
  Write(fs::path(programFolder) / name, "app");
  EXPECT_EQ(ReadAll(OpenConfigStream("%apppath%" + name).get()), "app");
  EXPECT_EQ(OpenConfigStream("%APPPATH%" + name), nullptr);  // the marker is case-sensitive
  fs::remove(fs::path(programFolder) / name);

  const fs::path old = fs::current_path();
  fs::current_path(FRoot);
  Write(FRoot / name, "here");
  ResetConfigStreamCache();
  EXPECT_EQ(ReadAll(OpenConfigStream(name).get()), "here");
  fs::current_path(old);
}

TEST_F(ResourceReaderTest, WriteStreamsReplaceTheFileOnlyWhenCommitted) {
  const fs::path file = FRoot / "w.ini";
  Write(file, "old content");
  {
    auto stream = OpenConfigStream(Path(file), false);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer("new", 3);
    EXPECT_EQ(ReadFileToString(Path(file)), "old content");  // readable, unchanged meanwhile
#ifdef _WIN32
    // ... but nobody else may write it meanwhile.
    HANDLE other = ::CreateFileA(Path(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
#endif
    EXPECT_TRUE(stream->Commit());
    EXPECT_FALSE(stream->Commit());
  }
  EXPECT_EQ(ReadFileToString(Path(file)), "new");
  {
    auto stream = OpenConfigStream(Path(FRoot / "fresh.ini"), false);
    stream->WriteBuffer("f", 1);
    // destroyed without Commit: nothing is created
  }
  EXPECT_FALSE(fs::exists(FRoot / "fresh.ini"));
  EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), {}), 1);
  EXPECT_THROW(OpenConfigStream(Path(FRoot / "missing" / "x.ini"), false), EStreamError);
}

#ifdef _WIN32
// A reader holding the old file open without delete sharing (as the C runtime's fopen does) makes
// the replacement fail for as long as it reads: the save waits it out within its bound, and past
// the bound it fails with the old file whole and no temporary left behind.
TEST_F(ResourceReaderTest, ACommitWaitsOutAReaderOfTheOldFile) {
  const fs::path file = FRoot / "held.ini";
  const auto holdOpen = [&] {
    return ::CreateFileA(Path(file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  };
  for (const bool releasedInTime : {true, false}) {
    SCOPED_TRACE(releasedInTime ? "released in time" : "held past the bound");
    Write(file, "old content");
    auto stream = OpenConfigStream(Path(file), false);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer("new", 3);
    HANDLE reader = holdOpen();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    bool committed = false;
    std::promise<void> saving;
    std::thread save([&] {
      saving.set_value();
      committed = stream->Commit();
    });
    if (releasedInTime) {
      // Released once the save is under way: until then nothing can have replaced the file.
      saving.get_future().wait();
      EXPECT_EQ(ReadFileToString(Path(file)), "old content");
      ::CloseHandle(reader);
      save.join();
    } else {
      save.join();
      ::CloseHandle(reader);
    }
    EXPECT_EQ(committed, releasedInTime);
    EXPECT_EQ(ReadFileToString(Path(file)), releasedInTime ? "new" : "old content");
    std::string names;
    for (const auto& entry : fs::directory_iterator(FRoot)) names += entry.path().filename().string() + " ";
    EXPECT_EQ(std::distance(fs::directory_iterator(FRoot), {}), 1) << "no temporary is left: " << names;
    stream.reset();
    fs::remove(file);
  }
}

// A reader that opens, reads and closes the file again and again (as a test or a watcher polls
// it) leaves only short gaps: the save finds one and every edit reaches the file.
TEST_F(ResourceReaderTest, SavesReachTheFileWhileAnotherProgramKeepsReadingIt) {
  const fs::path file = FRoot / "polled.ini";
  Write(file, "old content");
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) {
      std::ifstream in(file, std::ios::binary);
      const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  });
  for (int i = 0; i < 20; ++i) {
    const std::string edit = "edit " + std::to_string(i);
    auto stream = OpenConfigStream(Path(file), false);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer(edit.data(), edit.size());
    EXPECT_TRUE(stream->Commit()) << edit;
    stream.reset();
    std::string now;
    for (int read = 0; read < 100 && now.empty(); ++read) now = ReadFileToString(Path(file));
    EXPECT_EQ(now, edit);
  }
  stop = true;
  poller.join();
}
#endif

TEST_F(ResourceReaderTest, FileStreamsSeekAndRead) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
  Write(FRoot / "f.bin", bytes);
  auto stream = TBufferedFileStream::Open(Path(FRoot / "f.bin"));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), 5000);
  char small[3];
  stream->ReadBuffer(small, 3);
  EXPECT_EQ(std::string(small, 3), bytes.substr(0, 3));
  EXPECT_EQ(stream->Position(), 3);
  EXPECT_EQ(stream->Seek(2, TSeekOrigin::Current), 5);
  std::string big(2000, '\0');
  stream->ReadBuffer(big.data(), big.size());
  EXPECT_EQ(big, bytes.substr(5, 2000));
  EXPECT_EQ(stream->Seek(-10, TSeekOrigin::End), 4990);
  EXPECT_EQ(stream->Read(big.data(), big.size()), 10u);
  EXPECT_EQ(stream->Write("x", 1), 0u);
  EXPECT_EQ(TBufferedFileStream::Open(Path(FRoot / "none.bin")), nullptr);
  EXPECT_EQ(ReadFileToString(Path(FRoot / "none.bin")), "");
}
