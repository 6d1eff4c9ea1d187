// What the snapping actions need of an optional desktop-divider plugin ("RovivodOvedovi") that
// cuts monitors into tiles. No such plugin ships with the library: where none is found, the
// divider options of the snapping actions do nothing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "hook/core/WindowPart.h"
#include "support/uRectangleRoutines.h"

namespace hook {

inline constexpr char kDividerPluginName[] = "RovivodOvedovi";

class IRovivodOvedoviPlugin : public virtual IInterface {
 public:
  virtual bool IsOn() const = 0;
  virtual bool HasTiles() const = 0;
  // The tiles, in screen coordinates.
  virtual TRects GetTileRects() const = 0;
  virtual void ShowTilePreview(HMONITOR monitor) = 0;
  virtual void HideTilePreview() = 0;
  // Whether the divider takes a drag at this pointer position for this hit-test code.
  virtual bool TakesPosition(POINT pointer, uint32_t hitTest) = 0;
};

}  // namespace hook
