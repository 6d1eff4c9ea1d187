// Writing zip archives (deflated entries) over our streams, and temporary files.
#pragma once

#include <memory>
#include <string>

#include "support/Streams.h"

// The temporary folder as the system gives it, with its trailing "\"; empty when unavailable.
std::string GetTempFolder();
inline std::string GetTempDirectory() {
  return GetTempFolder();
}
// A new, empty, uniquely named file in the temporary folder with that prefix; empty on failure.
std::string GetTempFileNameWithPrefix(const std::string& prefix);

// An archive being written. The stream it writes to is its own.
struct TZipWriter;
struct TZipWriterDeleter {
  void operator()(TZipWriter* zip) const noexcept;
};
using TZipWriterPtr = std::unique_ptr<TZipWriter, TZipWriterDeleter>;

// Starts a new archive on the stream; null when the writer cannot start.
TZipWriterPtr CreateZipOnStream(std::unique_ptr<TStream> stream);
// Adds the file as one entry (deflate, level 9) named storedName with "\" turned into "/", or the
// file's own name when storedName is empty. False when the file is missing or cannot be read, or
// the entry cannot be written; nothing is thrown.
bool AddFileToZip(TZipWriter* zip, const std::string& filePath, const std::string& storedName = {});
// Finishes the archive (central directory), commits and closes its stream and clears the
// variable; true when all of that succeeded. Nothing happens without a writer.
bool CloseZip(TZipWriterPtr& zip);
// Drops the archive unfinished: a stream that replaces a file leaves the old file in place.
void AbandonZip(TZipWriterPtr& zip);
