// Whole files as bytes, read and written straight through the C++ library (not through the code
// under test), for tests that prepare inputs on disk or check what was stored.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace zqtest {

// The whole file; empty when it does not open.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file with these bytes.
inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh folder under the temporary folder, removed with everything in it. Its name is random:
// other runs of the same test (another tree, another engineer) may be going on at the same time.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag = "zq_") {
    std::random_device random;
    FPath = std::filesystem::temp_directory_path() /
            (tag + std::to_string(random()) + "_" + std::to_string(random()));
    std::filesystem::create_directories(FPath);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const { WriteWholeFile(FPath / name, bytes); }
  std::string Read(const std::string& name) const { return ReadWholeFile(FPath / name); }

 private:
  std::filesystem::path FPath;
};

}  // namespace zqtest
