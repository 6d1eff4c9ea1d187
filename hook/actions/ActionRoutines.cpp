#include "hook/actions/ActionRoutines.h"

#include <cstdlib>

#include "support/Routines.h"

namespace hook {

int32_t MulDivRound(int32_t number, int32_t numerator, int32_t denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const int64_t half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

bool TTransparencyLayers::Set(int layer, int value) {
  if (!IsLayer(layer)) return false;
  FStack[static_cast<size_t>(layer)] = value;
  return true;
}

int TTransparencyLayers::Effective() const {
  for (int i = kCount - 1; i >= 0; --i)
    if (FStack[static_cast<size_t>(i)] != -1) return FStack[static_cast<size_t>(i)];
  return 0;
}

void TTransparencyLayers::Clear(int first, int last) {
  for (int i = first; i <= last; ++i)
    if (IsLayer(i)) FStack[static_cast<size_t>(i)] = -1;
}

int FadeStep(int from, int to) {
  const int step = (to - from) / 7;
  if (step != 0) return step;
  return to >= from ? 1 : -1;
}

bool FadeTick(int& current, int final, int step) {
  if (std::abs(final - current) < std::abs(step)) {
    current = final;
    return true;
  }
  current += step;
  // Landing on the goal ends the fade at once rather than one idle tick later.
  return current == final;
}

int RolledUpHeight(int captionHeight, int nonClientDpi, int screenDpi) {
  if (screenDpi <= 0 || nonClientDpi <= 0) return captionHeight;
  return MulDivRound(captionHeight, nonClientDpi, screenDpi);
}

int UnrollHeight(int originalHeight, int originalDpi, int currentDpi, int titleHeight) {
  int height = originalHeight;
  if (originalDpi > 0 && currentDpi > 0 && currentDpi != originalDpi)
    height = MulDivRound(height, currentDpi, originalDpi);
  if (titleHeight >= height) height = MulDivRound(100, currentDpi > 0 ? currentDpi : 96, 96) + titleHeight;
  return height;
}

TRect PlacePreviewBelowCaption(const TRect& preview, const TRect& window, const TRect& area, int hoverX, int edge) {
  const int width = preview.right - preview.left;
  const int height = preview.bottom - preview.top;
  TRect r{hoverX, window.bottom + edge, hoverX + width, window.bottom + edge + height};
  if (r.left < area.left) {
    r.left = area.left;
    r.right = r.left + width;
  } else if (r.right > area.right) {
    r.right = area.right;
    r.left = r.right - width;
  }
  if (r.bottom > area.bottom) {
    r.bottom = window.top - edge;
    r.top = r.bottom - height;
  }
  return r;
}

const TPriorityRow kPriorityRows[6] = {
    {64, "CPPA_Priority_Low", "LOW"},
    {16384, "CPPA_Priority_BelowNormal", "BELOWNORMAL"},
    {32, "CPPA_Priority_Normal", "NORMAL"},
    {32768, "CPPA_Priority_AboveNormal", "ABOVENORMAL"},
    {128, "CPPA_Priority_High", "HIGH"},
    {256, "CPPA_Priority_RealTime", "REALTIME"},
};

const TPriorityRow* FindPriorityRow(uint32_t priorityClass) {
  for (const auto& row : kPriorityRows)
    if (row.PriorityClass == priorityClass) return &row;
  return nullptr;
}

std::string PriorityImageName(uint32_t priorityClass) {
  const TPriorityRow* row = FindPriorityRow(priorityClass);
  return std::string("PRIORITY") + (row ? row->Suffix : "NORMAL");
}

std::string QuickSettingsRequestData(uint32_t window) {
  return PackMessageFields({window});
}

std::string RunMacroRequestData(uint32_t target, int32_t macroId) {
  return PackMessageFields({target, static_cast<uint32_t>(macroId)});
}

}  // namespace hook
