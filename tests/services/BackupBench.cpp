// Backup and restore of a 200-file, 20 MB configuration folder against the plain work under them:
// zipping the same files with minizip at level 9, and extracting them with the resource reader.
#include <windows.h>

#include <zip.h>

#include <cstdio>
#include <random>

#include "center/services/UtfRegistry.h"
#include "center/services/uBackupRestoreConfig.h"
#include "support/ResourceReader.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"

namespace {

struct TFixture {
  zqtest::TempFolder Config{"zq_bench_cfg_"}, Work{"zq_bench_work_"}, Journal{"zq_bench_journal_"};
  std::string Key = "SOFTWARE\\Velmora Tools\\ZqBackupBench";
  std::vector<std::string> Names;
  double Nanos[4] = {};

  TFixture() {
    BackupEnvironment().ProductKey = Key;
    BackupEnvironment().JournalFolder = Journal.Path().string();
    TUTFRegistry registry;
    registry.OpenKey("\\" + Key, true);
    registry.WriteString("ConfigFilesLocation", Config.Path().string());
    registry.CloseKey();
    // About 100 KB per file of configuration documents (compressible, as configuration files are;
    // the restore reads each one as a document).
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
      std::string bytes = "<options>\r\n";
      bytes.reserve(101 * 1024);
      while (bytes.size() < 100 * 1024)
        bytes += "<value n=\"" + std::to_string(random() % 100000) + "\" v=\"" + std::to_string(random()) + "\"/>\r\n";
      bytes += "</options>\r\n";
      const std::string name = "File" + std::to_string(i) + ".ini";
      Config.Write(name, bytes);
      Names.push_back(name);
    }
  }
  ~TFixture() {
    TUTFRegistry registry;
    registry.DeleteKey("\\" + Key);
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The program runs its benchmarks by name; each ratio is printed once both of its figures exist.
void Report() {
  static bool backupShown = false, restoreShown = false;
  const TFixture& f = Fixture();
  if (!backupShown && f.Nanos[0] > 0 && f.Nanos[1] > 0) {
    backupShown = true;
    std::printf("backup / minizip level 9 = %.2fx (goal at most 1.3x)\n", f.Nanos[1] / f.Nanos[0]);
  }
  if (!restoreShown && f.Nanos[2] > 0 && f.Nanos[3] > 0) {
    restoreShown = true;
    std::printf("restore / resource-reader extraction = %.2fx (goal at most 2x)\n", f.Nanos[3] / f.Nanos[2]);
  }
}

}  // namespace

ZQ_WINBENCH(ZipWithMinizipLevel9) {
  TFixture& f = Fixture();
  const std::string archive = f.Work.File("plain.zip");
  state.Run([&] {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    for (const std::string& name : f.Names) {
      const std::string bytes = f.Config.Read(name);
      zip_fileinfo info{};
      zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
      zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
  });
  f.Nanos[0] = state.NanosPerCall();
  Report();
}

ZQ_WINBENCH(BackupConfiguration200Files) {
  TFixture& f = Fixture();
  const std::string archive = f.Work.File("backup.zip");
  state.Run([&] {
    std::string error;
    if (!BackupConfiguration("zql", archive, error)) std::printf("backup failed: %s\n", error.c_str());
  });
  f.Nanos[1] = state.NanosPerCall();
  Report();
}

ZQ_WINBENCH(ExtractWithResourceReader) {
  TFixture& f = Fixture();
  const std::string archive = f.Work.File("backup.zip");
  const std::string target = f.Work.File("extracted") + "\\";
  ::CreateDirectoryA(target.c_str(), nullptr);
  state.Run([&] {
    TResourceReader reader(archive);
    for (const std::string& name : reader.GetFileList().value_or(std::vector<std::string>{})) {
      auto stream = reader.OpenStream(name);
      if (stream) zqtest::WriteWholeFile(target + name, ReadStreamToString(*stream));
    }
  });
  f.Nanos[2] = state.NanosPerCall();
  Report();
}

ZQ_WINBENCH(RestoreConfiguration200Files) {
  TFixture& f = Fixture();
  const std::string archive = f.Work.File("backup.zip");
  state.Run([&] {
    std::string error;
    if (!RestoreConfiguration("zql", archive, error)) std::printf("restore failed: %s\n", error.c_str());
  });
  f.Nanos[3] = state.NanosPerCall();
  Report();
}
