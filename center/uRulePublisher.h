// The two mappings through which the center publishes the window rules to the hook libraries: the
// 567-byte service mapping (program folder, event-log switch, DPI, generation of the valid rules)
// and, per publication, a fresh rule-image mapping named by its generation. One lock covers every
// change of either, so a publication on the reload thread never interleaves with a publication,
// close, suspend or resume on the main thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/uRuleImage.h"
#include "support/Handles.h"
#include "support/ServiceMappingLayout.h"

// The next generation after previous: previous + 1 (wrapping), a 0 replaced by the tick count, and
// never 0 nor previous.
uint32_t NextRuleGeneration(uint32_t previous, uint32_t (*tickCount)());

class TRulePublisher {
 public:
  // Answers of the publication and close: 1 done, 4 no usable mapping.
  static constexpr int kDone = 1;
  static constexpr int kNoMapping = 4;

  // The names are the system's; tests give their own so that runs do not meet. A service mapping
  // that exists already is waited for to go, at most freeWaitMs: the one of a center that ended a
  // moment ago lives on until every process that had it open has let go.
  explicit TRulePublisher(std::string serviceMappingName = servicemapping::kServiceMappingName,
                          std::string imageMappingPrefix = servicemapping::kParamStringsMappingPrefix,
                          unsigned freeWaitMs = 0);
  ~TRulePublisher();
  TRulePublisher(const TRulePublisher&) = delete;
  TRulePublisher& operator=(const TRulePublisher&) = delete;

  bool HasServiceMapping() const { return FServiceView.get() != nullptr; }
  // The service mapping's name was held by an object that existed before (refused, not used).
  bool IsServiceMappingTaken() const { return FServiceMappingTaken; }
  // How long the publisher waited for an earlier service mapping to go (0: none was there).
  unsigned WaitedForFreeMs() const { return FWaitedMs; }
  std::string GetLastError() const;

  // Writes the image of the sources into a new mapping and, when active, its generation into the
  // service mapping (0 otherwise); the event-log switch is stored on the way. kNoMapping when the
  // service mapping or the new mapping is missing, or the image could not be written (logged).
  int Publish(const TRuleImageComposer& composer, bool active, bool eventLog);
  // Closes the current image and stores generation 0.
  int Close();
  // 0, respectively the current generation, in the service mapping.
  void Suspend();
  void Resume();
  // The windows through which the hook libraries reach this center: they find it only through
  // what the center wrote here (with its process id, written with the mapping), never by class.
  void SetCenterWindows(HWND server, HWND handler);
  // Stores the switch; true when the stored value changed.
  bool SetEventLogFlag(bool on);

  uint32_t GetGeneration();
  // The name of the current image's mapping (empty before the first publication).
  std::string GetImageMappingName();
  // Tests: the tick count used for the first generation, and a generation to start from.
  void SetTickSource(uint32_t (*tickCount)()) { FTickCount = tickCount; }
  void SetGenerationForTest(uint32_t generation) { FGeneration = generation; }

 private:
  void WriteServiceInt(size_t offset, int32_t value);
  int32_t ReadServiceInt(size_t offset) const;
  void CloseImage();

  std::mutex FLock;
  std::string FImagePrefix;
  TUniqueHandle FServiceMapping;
  TUniqueView FServiceView;
  TUniqueHandle FImageMapping;
  TUniqueView FImageView;
  std::string FImageName;
  uint64_t FImageKey = 0;
  uint32_t FGeneration = 0;
  uint32_t (*FTickCount)() = nullptr;
  std::string FLastError;
  bool FServiceMappingTaken = false;
  unsigned FWaitedMs = 0;
  // Objects named by the images (icon handles): those of the current and of the previous image, so
  // that a hook library still reading the previous image never meets a destroyed handle.
  std::vector<std::shared_ptr<void>> FKeptCurrent, FKeptPrevious;
};
