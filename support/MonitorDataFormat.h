// The monitor-data block that the center publishes for the hook libraries: a signed 32-bit
// record count followed by 88-byte records (device name as 32 UTF-16LE units, the physical
// rectangle, Attached and CloneSlave as 32-bit Booleans), little-endian, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/uRectangleRoutines.h"

constexpr size_t kMonitorDataRecordSize = 88;
constexpr size_t kMonitorDataHeaderSize = 4;
// A count beyond this is a damaged block, not a display layout.
constexpr int32_t kMaxMonitorDataRecords = 1024;

struct TMonitorDataRecord {
  std::wstring DeviceName;  // at most 31 units are kept
  TRect MonitorRealRect;
  bool Attached = false;
  bool CloneSlave = false;
  friend bool operator==(const TMonitorDataRecord&, const TMonitorDataRecord&) = default;
};
using TMonitorDataRecords = std::vector<TMonitorDataRecord>;

// Readers count exactly these records as desktop monitors.
inline bool IsDesktopMonitorRecord(const TMonitorDataRecord& r) {
  return r.Attached && !r.CloneSlave;
}

inline size_t MonitorDataSize(size_t count) {
  return kMonitorDataHeaderSize + kMonitorDataRecordSize * count;
}

std::vector<uint8_t> EncodeMonitorData(const TMonitorDataRecords& records);
// The count of a block; false when fewer than 4 bytes are given.
bool ReadMonitorDataCount(const uint8_t* data, size_t size, int32_t& count);
// Rebuilds the records; false (output untouched) when the count is not positive, is too large
// or does not fit the given size.
bool DecodeMonitorData(const uint8_t* data, size_t size, TMonitorDataRecords& records);

// Where a center instance publishes its block. Destroying the publisher withdraws the
// publication.
class TMonitorDataPublisher {
 public:
  virtual ~TMonitorDataPublisher() = default;
  virtual bool Publish(const std::vector<uint8_t>& block) = 0;
};
