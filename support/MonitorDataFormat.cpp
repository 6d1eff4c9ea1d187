#include "support/MonitorDataFormat.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kNameUnits = 32;

void PutInt32(std::vector<uint8_t>& out, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

}  // namespace

std::vector<uint8_t> EncodeMonitorData(const TMonitorDataRecords& records) {
  std::vector<uint8_t> out(MonitorDataSize(records.size()), 0);
  PutInt32(out, 0, static_cast<int32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const size_t at = kMonitorDataHeaderSize + kMonitorDataRecordSize * i;
    // The name stays NUL-terminated within its 32 units.
    const size_t units = std::min(r.DeviceName.size(), kNameUnits - 1);
    for (size_t u = 0; u < units; ++u) {
      const auto c = static_cast<uint16_t>(r.DeviceName[u]);
      out[at + 2 * u] = static_cast<uint8_t>(c);
      out[at + 2 * u + 1] = static_cast<uint8_t>(c >> 8);
    }
    PutInt32(out, at + 64, r.MonitorRealRect.left);
    PutInt32(out, at + 68, r.MonitorRealRect.top);
    PutInt32(out, at + 72, r.MonitorRealRect.right);
    PutInt32(out, at + 76, r.MonitorRealRect.bottom);
    PutInt32(out, at + 80, r.Attached ? -1 : 0);
    PutInt32(out, at + 84, r.CloneSlave ? -1 : 0);
  }
  return out;
}

bool ReadMonitorDataCount(const uint8_t* data, size_t size, int32_t& count) {
  if (!data || size < kMonitorDataHeaderSize) return false;
  count = GetInt32(data);
  return true;
}

bool DecodeMonitorData(const uint8_t* data, size_t size, TMonitorDataRecords& records) {
  int32_t count = 0;
  if (!ReadMonitorDataCount(data, size, count)) return false;
  if (count <= 0 || count > kMaxMonitorDataRecords) return false;
  if (size < MonitorDataSize(static_cast<size_t>(count))) return false;
  TMonitorDataRecords result(static_cast<size_t>(count));
  for (size_t i = 0; i < result.size(); ++i) {
    const uint8_t* p = data + kMonitorDataHeaderSize + kMonitorDataRecordSize * i;
    auto& r = result[i];
    for (size_t u = 0; u < kNameUnits; ++u) {
      const auto c = static_cast<wchar_t>(uint16_t{p[2 * u]} | uint16_t{p[2 * u + 1]} << 8);
      if (c == 0) break;
      r.DeviceName += c;
    }
    r.MonitorRealRect = TRect{GetInt32(p + 64), GetInt32(p + 68), GetInt32(p + 72), GetInt32(p + 76)};
    r.Attached = GetInt32(p + 80) != 0;
    r.CloneSlave = GetInt32(p + 84) != 0;
  }
  records = std::move(result);
  return true;
}
