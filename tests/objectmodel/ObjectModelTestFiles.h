// Files for the object-model tests: the checked-in fixtures and data files as configuration
// paths, temporary folders, and zipped built-in data registered as the program's resource.
#pragma once

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "support/ResourceReader.h"
#include "tests/testlib/TestFiles.h"

namespace omtest {

// A file of the source tree as a configuration path (Wine sees the host's root as drive Z:).
inline std::string SourcePath(const std::string& relative) {
  std::string path = std::string(ZQ_SOURCE_DIR) + "/" + relative;
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '/', '\\');
  path = "Z:" + path;
#endif
  return path;
}

using zqtest::ReadWholeFile;
using zqtest::WriteWholeFile;

// A fresh folder that is removed with everything in it, with its paths in the configuration's form.
class TempFolder : public zqtest::TempFolder {
 public:
  TempFolder() : zqtest::TempFolder("zqom_") {}
  // The folder, or a file in it, as a configuration path.
  std::string Config(const std::string& name = std::string()) const {
    std::string path = Path().string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return name.empty() ? path : path + "\\" + name;
  }
};

// Zips the members and registers the archive as the program resource of that name, for "res:"
// paths; unregistered again when destroyed.
class ResourceBlob {
 public:
  ResourceBlob(const std::string& name, const std::map<std::string, std::string>& members) : FName(name) {
    TempFolder folder;
    const std::string zipPath = (folder.Path() / "data.zip").string();
    zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [member, bytes] : members) {
      zipOpenNewFileInZip(zip, member.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION);
      zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    ResetConfigStreamCache();
    RegisterResourceBlob(name, ReadWholeFile(zipPath));
  }
  ~ResourceBlob() {
    ResetConfigStreamCache();
    UnregisterResourceBlob(FName);
  }
  ResourceBlob(const ResourceBlob&) = delete;
  ResourceBlob& operator=(const ResourceBlob&) = delete;

 private:
  std::string FName;
};

// The built-in data as the build packed it, registered as the program resource "iniresource"
// for "res:iniresource/..." paths while it lives.
class PackedData {
 public:
  PackedData() {
    ResetConfigStreamCache();
    RegisterResourceBlob("iniresource", ReadWholeFile(std::filesystem::path(ZQ_INIRESOURCE_ZIP)));
  }
  ~PackedData() {
    ResetConfigStreamCache();
    UnregisterResourceBlob("iniresource");
  }
  PackedData(const PackedData&) = delete;
  PackedData& operator=(const PackedData&) = delete;
};

// A data file of the built-in data ("data/iniresource/...") as text.
inline std::string DataFile(const std::string& name) {
  return ReadWholeFile(std::filesystem::path(ZQ_SOURCE_DIR) / "data" / "iniresource" / name);
}

}  // namespace omtest
