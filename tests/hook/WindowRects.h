#pragma once
// Window rectangles in the geometry tests: compared and printed by value (the operators stand in
// the global namespace, where argument lookup finds them for RECT), and a window's rectangle.
#include <windows.h>

#include <ostream>

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace zqtest {

inline RECT Rect(HWND wnd) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  return rc;
}

}  // namespace zqtest
