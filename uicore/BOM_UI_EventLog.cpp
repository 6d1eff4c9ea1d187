#include "uicore/BOM_UI_EventLog.h"

#include <cstdint>
#include <utility>

#include "support/AnsiCodePage.h"

#ifdef _WIN32
#include "support/InitLog.h"
#endif

namespace {

TUIEventLogSink& Sink() {
  static TUIEventLogSink sink;
  return sink;
}

}  // namespace

void SetUIEventLogSink(TUIEventLogSink sink) {
  Sink() = std::move(sink);
}

bool IsUIEventLogEnabled() {
  if (Sink()) return true;
#ifdef _WIN32
  return IsEventLoggerEnabled();
#else
  return false;
#endif
}

void WriteUIEventLog(const std::vector<std::string>& fields) {
  if (const auto& sink = Sink()) {
    sink(fields);
    return;
  }
#ifdef _WIN32
  if (IsEventLoggerEnabled()) WriteInitLogFields(fields);
#endif
}

std::string UIEventLogField(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // A character reference stays whole: the log writes it as its character, and its ";" ends
    // no field. One that stands for ";" or a control character is broken as that character would be.
    uint32_t codePoint = 0;
    if (const size_t reference = ReadCharReference(std::string_view(out).substr(i), codePoint)) {
      if (codePoint != ';' && codePoint >= 0x20 && codePoint != 0x7F) {
        i += reference - 1;
        continue;
      }
    }
    char& c = out[i];
    if (c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return out;
}
