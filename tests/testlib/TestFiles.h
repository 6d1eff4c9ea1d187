// Whole files as bytes, read and written straight through the C++ library (not through the code
// under test), for tests that prepare inputs on disk or check what was stored.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace zqtest
