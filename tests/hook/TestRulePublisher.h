// The center's side of rule publishing, as far as the hook library's tests need it: the service
// mapping under its real name and one rule-image mapping per generation. Only one may exist on a
// desktop at a time, so the tests that use it run alone.
#pragma once

#include <windows.h>

#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/RuleImageLayout.h"
#include "support/SharedSecurity.h"
#include "support/ServiceMappingLayout.h"
#include "tests/hook/RuleImageBuilder.h"

namespace zqtest {

class TTestRulePublisher {
 public:
  explicit TTestRulePublisher(const std::wstring& folder) {
    namespace sm = servicemapping;
    FService.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, Attributes(), PAGE_READWRITE, 0,
                                        static_cast<DWORD>(sm::kServiceMappingSize),
                                        AnsiToWide(sm::kServiceMappingName).c_str()));
    if (!FService || ::GetLastError() == ERROR_ALREADY_EXISTS)
      throw std::runtime_error("the service mapping exists already (another center on this desktop?)");
    FView.reset(::MapViewOfFile(FService.get(), FILE_MAP_WRITE, 0, 0, sm::kServiceMappingSize));
    if (!FView) throw std::runtime_error("no view of the service mapping");
    SetFolder(folder);
    FGeneration = (::GetTickCount() & 0xFFFF0u) + 1;  // a fresh number for every run
  }

  void SetFolder(const std::wstring& folder) {
    auto* bytes = static_cast<uint8_t*>(FView.get());
    std::memset(bytes, 0, servicemapping::kProgramFolderBytes);
    std::memcpy(bytes, folder.c_str(), std::min<size_t>(folder.size(), 260) * 2);
  }

  void SetInt(size_t offset, int32_t value) { ruleimage::WriteInt32(static_cast<uint8_t*>(FView.get()) + offset, value); }

  // Publishes the image under a new generation and names it in the service mapping; the last
  // few images stay open, as readers may still hold them.
  uint32_t Publish(const ruletest::TImage& image) {
    const uint32_t generation = ++FGeneration;
    // A key of its own for every image, as the center draws one (any non-zero number serves here).
    const uint64_t key = 0x5A51000000000000ull ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32) ^ generation;
    const size_t size = image.MappingSize();
    TUniqueHandle mapping(::CreateFileMappingW(INVALID_HANDLE_VALUE, Attributes(), PAGE_READWRITE, 0,
                                               static_cast<DWORD>(size),
                                               AnsiToWide(servicemapping::ParamStringsMappingName(generation, key)).c_str()));
    if (!mapping) throw std::runtime_error("no rule-image mapping");
    {
      TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, size));
      if (!view) throw std::runtime_error("no view of the rule image");
      std::memcpy(view.get(), image.Mapping(), size);
    }
    FImages.push_back(std::move(mapping));
    while (FImages.size() > 4) FImages.pop_front();
    servicemapping::WriteImageKey(static_cast<uint8_t*>(FView.get()), key);
    SetInt(servicemapping::kGenerationOffset, static_cast<int32_t>(generation));
    return generation;
  }

  void Withdraw() { SetInt(servicemapping::kGenerationOffset, 0); }

  // Names the center the libraries talk to, as the center writes itself: its server and handler
  // windows and the process id they must belong to (this process unless given).
  void SetCenter(HWND server, HWND handler, DWORD processId = ::GetCurrentProcessId()) {
    namespace sm = servicemapping;
    SetInt(sm::kServerWindowOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(server)));
    SetInt(sm::kHandlerWindowOffset, static_cast<int32_t>(reinterpret_cast<uintptr_t>(handler)));
    SetInt(sm::kCenterProcessIdOffset, static_cast<int32_t>(processId));
  }

 private:
  // As the center makes them: owner and access list of this process, read access for others.
  SECURITY_ATTRIBUTES* Attributes() {
    if (!FDescriptor) FDescriptor = BuildSharedObjectDescriptor(FILE_MAP_READ, false);
    if (!FDescriptor) return nullptr;
    FAttributes = FDescriptor->Attributes();
    return &FAttributes;
  }

  std::unique_ptr<TOwnedSecurityDescriptor> FDescriptor;
  SECURITY_ATTRIBUTES FAttributes{};
  TUniqueHandle FService;
  TUniqueView FView;
  std::deque<TUniqueHandle> FImages;
  uint32_t FGeneration = 0;
};

}  // namespace zqtest
