// The arithmetic of the state and command actions, free of windows: transparency layers and
// fading, roll-up heights across DPI changes, the priority rows, the center-bound request
// payloads and the queue of a combo action's steps.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/uRectangleRoutines.h"

namespace hook {

// MulDiv's rounding (half away from zero); -1 for a zero divisor.
int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator);

// --- Transparency ---------------------------------------------------------------------------

// Four priority layers of transparency in percent: 0 the window's own level, 1 the default of
// every operation, 2 automatic triggers, 3 the hover effect; -1 means "not set".
class TTransparencyLayers {
 public:
  static constexpr int kCount = 4;
  static bool IsLayer(int layer) { return layer >= 0 && layer < kCount; }
  // False, and nothing changed, for a layer outside 0..3.
  bool Set(int layer, int value);
  int Get(int layer) const { return IsLayer(layer) ? FStack[static_cast<size_t>(layer)] : -1; }
  // The highest layer that is set, or 0 (opaque).
  int Effective() const;
  // Layers first..last := -1.
  void Clear(int first, int last);

 private:
  std::array<int, kCount> FStack{-1, -1, -1, -1};
};

// A seventh of the distance, truncated toward zero, and never 0.
int FadeStep(int from, int to);
// One fading tick: true when the fade has reached its goal (current is then final).
bool FadeTick(int& current, int final, int step);

// --- Roll-up --------------------------------------------------------------------------------

// The caption height measured at the screen DPI, at the window's non-client DPI.
int RolledUpHeight(int captionHeight, int nonClientDpi, int screenDpi);
// The height to unroll to: scaled when the window's DPI changed since it was taken, and at least
// 100 logical pixels of client area above a rolled-up height it does not exceed.
int UnrollHeight(int originalHeight, int originalDpi, int currentDpi, int titleHeight);
// Where the thumbnail of a rolled-up window goes: below the window, its left at the point where
// the pointer entered the title bar, kept inside the work area sideways, and above the window
// when it would leave the work area at the bottom. edge is the gap to the window.
TRect PlacePreviewBelowCaption(const TRect& preview, const TRect& window, const TRect& area, int hoverX, int edge);

// --- Program priority -----------------------------------------------------------------------

struct TPriorityRow {
  uint32_t PriorityClass;
  const char* Key;     // localized caption key
  const char* Suffix;  // image name suffix
};
extern const TPriorityRow kPriorityRows[6];  // index 0 (idle) to 5 (real time)
// The row of the class, or null for a value that is none of the six.
const TPriorityRow* FindPriorityRow(uint32_t priorityClass);
// "PRIORITY" + the row's suffix; "PRIORITYNORMAL" for an unknown class.
std::string PriorityImageName(uint32_t priorityClass);

// --- Requests to the center -----------------------------------------------------------------

// Quick settings (code 31): one 4-byte field with the window handle's low 32 bits.
std::string QuickSettingsRequestData(uint32_t window);
// Run macro (code 22): the target window (0 for none) and the macro id.
std::string RunMacroRequestData(uint32_t target, int32_t macroId);

// --- Combo steps ----------------------------------------------------------------------------

// The pending steps of a combo action: a new sequence is taken before what is left of an earlier
// one (it goes to the end the next step is taken from).
template <class T>
class TComboQueue {
 public:
  void Enqueue(const std::vector<T>& sequence) {
    for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) FItems.push_back(*it);
  }
  bool Empty() const { return FItems.empty(); }
  bool TakeNext(T& item) {
    if (FItems.empty()) return false;
    item = FItems.back();
    FItems.pop_back();
    return true;
  }
  void Clear() { FItems.clear(); }

 private:
  std::deque<T> FItems;
};
// The step timer's interval for a lag: the lag, or 1 ms when it is 0 or less.
inline uint32_t ComboStepInterval(int32_t lag) { return lag > 0 ? static_cast<uint32_t>(lag) : 1u; }

}  // namespace hook
