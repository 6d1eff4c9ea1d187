// Whole files as bytes, read and written straight through the C++ library (not through the code
// under test), for tests that prepare inputs on disk or check what was stored.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// Removes the folder with everything in it, trying again for a while what another process still
// holds. Bounded: under Wine a file another process opened to be deleted on close stays listed and
// its removal "succeeds", which kept the library's remove_all going round for ever.
inline void RemoveTreeWithin(const std::filesystem::path& root, std::chrono::milliseconds limit) {
  namespace fs = std::filesystem;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(it->path());
    // A folder's entries sort after the folder: backwards, each goes before its folder.
    std::sort(entries.rbegin(), entries.rend());
    for (const auto& entry : entries) fs::remove(entry, ec);
    fs::remove(root, ec);
    if (!fs::exists(root, ec) || std::chrono::steady_clock::now() >= deadline) return;
    // The holder is another process, which tells nobody when it lets go: polled, within the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
  ~TempFolder() { RemoveTreeWithin(FPath, std::chrono::seconds(10)); }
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
