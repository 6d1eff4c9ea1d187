// What the tests of a running center read of the rules it published.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "support/Handles.h"
#include "support/ServiceMappingLayout.h"

namespace zqtest {

// The generation of the rules the center published last (0 while none is valid), read from the
// service mapping as the hook libraries read it.
inline uint32_t PublishedGeneration() {
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, servicemapping::kServiceMappingName));
  if (!mapping) return 0;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, servicemapping::kServiceMappingSize));
  if (!view) return 0;
  uint32_t generation = 0;
  std::memcpy(&generation, static_cast<const char*>(view.get()) + servicemapping::kGenerationOffset, 4);
  return generation;
}

// The name key of the image the center published last, read as the hook libraries read it.
inline uint64_t PublishedImageKey() {
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, servicemapping::kServiceMappingName));
  if (!mapping) return 0;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, servicemapping::kServiceMappingSize));
  return view ? servicemapping::ReadImageKey(static_cast<const uint8_t*>(view.get())) : 0;
}

// The published rule image's mapping name for the generation (with the published name key).
inline std::string PublishedImageName(uint32_t generation) {
  return servicemapping::ParamStringsMappingName(generation, PublishedImageKey());
}

// Whether the published rule image of the generation holds the text (in either character width).
inline bool PublishedImageHolds(uint32_t generation, const std::string& text) {
  TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_READ, FALSE, PublishedImageName(generation).c_str()));
  if (!mapping) return false;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return false;
  MEMORY_BASIC_INFORMATION info{};
  ::VirtualQuery(view.get(), &info, sizeof(info));
  const std::string_view bytes(static_cast<const char*>(view.get()), info.RegionSize);
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return bytes.find(text) != std::string_view::npos || bytes.find(wide) != std::string_view::npos;
}

}  // namespace zqtest
