// Packed payloads come from other processes: the field readers must never read past the block,
// and what they read must pack back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/Routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);

  // Walk the block with readers chosen by the low bits of each field's first count byte.
  int position = 1;
  while (position <= static_cast<int>(block.size())) {
    const int before = position;
    int32_t i;
    bool b;
    std::string s;
    std::wstring w;
    char buffer[16];
    bool ok = false;
    switch (static_cast<unsigned char>(block[static_cast<size_t>(position - 1)]) % 5) {
      case 0:
        ok = ReadMessageStringField(block, position, s);
        break;
      case 1:
        ok = ReadMessageWideStringField(block, position, w);
        break;
      case 2:
        ok = ReadMessageIntegerField(block, position, i);
        break;
      case 3:
        ok = ReadMessageBooleanField(block, position, b);
        break;
      case 4:
        ok = ReadMessageBlockField(block, position, buffer, static_cast<int>(block.size() % 17));
        break;
    }
    if (!ok) {
      if (position != before) std::abort();  // a refusal never moves
      break;
    }
    if (position <= before || position > static_cast<int>(block.size()) + 1) std::abort();
  }

  // Strings only: every field read must pack back to the bytes it came from.
  position = 1;
  std::string strings;
  std::string s;
  while (ReadMessageStringField(block, position, s)) strings += PackMessageFields({s});
  if (block.substr(0, static_cast<size_t>(position - 1)) != strings) std::abort();

  const char* p = reinterpret_cast<const char*>(data);
  size_t remaining = size;
  int32_t value;
  while (remaining > 0) {
    const size_t left = remaining;
    if (!ReadBufferStringField(p, remaining, s) && !ReadBufferIntegerField(p, remaining, value)) break;
    if (remaining >= left) std::abort();
  }
  if (p != reinterpret_cast<const char*>(data) + (size - remaining)) std::abort();

  int32_t first;
  ReadFirstIntegerField(block, first);
  HexToStr(block);
  HexToWideStr(block);
  return 0;
}
