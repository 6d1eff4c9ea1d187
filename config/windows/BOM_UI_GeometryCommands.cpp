#include "config/windows/BOM_UI_GeometryCommands.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "config/windows/BOM_UI_CommandTypes.h"
#include "objectmodel/WinSizeRoutines.h"
#include "support/GeneralClasses.h"
#include "support/WinFuncsPlacement.h"

namespace {

TUIWindowRecordReader& RecordReader() {
  static TUIWindowRecordReader reader;
  return reader;
}

void SetOrAdd(IBOMObject& object, std::string_view name, const Variant& value) {
  if (object.ParamExists(name)) object.SetParam(name, value);
  else object.AddParam(name, value, BOM_PARAM_STORED);
}

std::string Pixels(int value) { return SizeValueToText(value, true, suPixels); }

constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr char kFrameClass[] = "ZqUIFrameRect";
constexpr char kOverlayClass[] = "ZqUIRegionOverlay";
constexpr char kSelectionClass[] = "ZqUIRegionSelection";

LRESULT CALLBACK GreenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_ERASEBKGND) {
    RECT client;
    ::GetClientRect(window, &client);
    HBRUSH brush = ::CreateSolidBrush(kGreen);
    ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
    ::DeleteObject(brush);
    return 1;
  }
  // The shown rectangle never takes the mouse from what lies below it.
  if (message == WM_NCHITTEST) return HTTRANSPARENT;
  return ::DefWindowProcA(window, message, wParam, lParam);
}

void RegisterClassOnce(const char* name, WNDPROC procedure, HCURSOR cursor) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof(existing);
  if (::GetClassInfoExA(::GetModuleHandleA(nullptr), name, &existing)) return;
  WNDCLASSEXA cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = procedure;
  cls.hInstance = ::GetModuleHandleA(nullptr);
  cls.hCursor = cursor;
  cls.lpszClassName = name;
  ::RegisterClassExA(&cls);
}

RECT VirtualScreen() {
  const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// A topmost, half-transparent green window over the rectangle, shown without activation.
TUniqueWindow CreateGreenWindow(const RECT& rect, const char* className, bool show) {
  RegisterClassOnce(className, GreenWindowProc, ::LoadCursorA(nullptr, IDC_ARROW));
  HWND window = ::CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED |
                                      WS_EX_TRANSPARENT,
                                  className, "", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (!window) return TUniqueWindow();
  SetWindowTransparency(window, 50);
  if (show)
    ::SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return TUniqueWindow(window);
}

}  // namespace

void SetUIWindowRecordReader(TUIWindowRecordReader reader) { RecordReader() = std::move(reader); }

// ---- the four update commands ----------------------------------------------------------------------

TUIUpdateGeometryParamsCommand::TUIUpdateGeometryParamsCommand() {
  SetParam("ObjectName", Variant("uielement"));
  AddParam("WindowHandle", Variant(0), BOM_PARAM_STORED);
  AddParam("ShowHint", Variant(false), BOM_PARAM_STORED);
}

void TUIUpdateGeometryParamsCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !RecordReader()) return;
  HWND window = RecordReader()(GetParam("WindowHandle"));
  if (!window || !::IsWindow(window)) return;
  try {
    UpdateFrom(window, element);
  } catch (const EConvertError&) {
    // A stored text that is not a size leaves everything as it was.
  }
}

TUIUpdateSizeParamsCommand::TUIUpdateSizeParamsCommand() { FTypeName = "uiupdatesizeparamscommand"; }

void TUIUpdateSizeParamsCommand::UpdateFrom(HWND window, const IUIElementPtr& element) {
  const std::string stored = element->GetParamStr("window_size", "0_0x0_0");
  const auto x = stored.find('x');
  if (x == std::string::npos || stored.find('x', x + 1) != std::string::npos) return;
  int width = 0, height = 0, widthUnit = 0, heightUnit = 0;
  bool widthGiven = false, heightGiven = false;
  TextToSizeValue(stored.substr(0, x), width, widthGiven, widthUnit);
  TextToSizeValue(stored.substr(x + 1), height, heightGiven, heightUnit);
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return;
  width = ConvertWidthUnits(window, rect.right - rect.left, suPixels, widthUnit);
  height = ConvertHeightUnits(window, rect.bottom - rect.top, suPixels, heightUnit);
  if (!widthGiven && !heightGiven) widthGiven = heightGiven = true;
  const std::string text =
      SizeValueToText(width, widthGiven, widthUnit) + "x" + SizeValueToText(height, heightGiven, heightUnit);
  SetOrAdd(*element, "window_size", Variant(text));
  if (ShowHint()) SetHint(WindowSizeToDisplayText(text, "-"));
}

TUIUpdateAlignParamsCommand::TUIUpdateAlignParamsCommand() { FTypeName = "uiupdatealignparamscommand"; }

void TUIUpdateAlignParamsCommand::UpdateFrom(HWND window, const IUIElementPtr& element) {
  const int code = element->GetParamInt("window_alignment", 0);
  const int xUnit = TextToSizeUnit(element->GetParamStr("align_x_shift_measure", "pixels"));
  const int yUnit = TextToSizeUnit(element->GetParamStr("align_y_shift_measure", "pixels"));
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return;
  int left = rect.left, top = rect.top;
  AlignWindowRect(code, TRect{}, window, 0, suPixels, 0, suPixels, false, 0, 0, left, top);
  int dx = ConvertWidthUnits(window, rect.left - left, suPixels, xUnit);
  int dy = ConvertHeightUnits(window, rect.top - top, suPixels, yUnit);
  // Shifts count inwards from the aligned edge.
  if (code % 3 == 2) dx = -dx;
  if (code / 3 == 2) dy = -dy;
  SetOrAdd(*element, "align_x_shift_value", Variant(dx));
  SetOrAdd(*element, "align_y_shift_value", Variant(dy));
  if (ShowHint()) SetHint("(" + std::to_string(rect.left) + " ; " + std::to_string(rect.top) + ")");
}

TUIUpdateCenterParamsCommand::TUIUpdateCenterParamsCommand() { FTypeName = "uiupdatecenterparamscommand"; }

void TUIUpdateCenterParamsCommand::UpdateFrom(HWND window, const IUIElementPtr& element) {
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return;
  const int xUnit = TextToSizeUnit(element->GetParamStr("x_measure", "pixels"));
  const int yUnit = TextToSizeUnit(element->GetParamStr("y_measure", "pixels"));
  const int x = ConvertWidthUnits(window, rect.left + (rect.right - rect.left) / 2, suPixels, xUnit);
  const int y = ConvertHeightUnits(window, rect.top + (rect.bottom - rect.top) / 2, suPixels, yUnit);
  SetOrAdd(*element, "x_value", Variant(x));
  SetOrAdd(*element, "y_value", Variant(y));
  if (ShowHint())
    SetHint("(" + SizeValueToText(x, true, xUnit) + " ; " + SizeValueToText(y, true, yUnit) + ")");
}

TUIUpdatePositionParamsCommand::TUIUpdatePositionParamsCommand() { FTypeName = "uiupdatepositionparamscommand"; }

void TUIUpdatePositionParamsCommand::UpdateFrom(HWND window, const IUIElementPtr& element) {
  RECT rect;
  if (!::GetWindowRect(window, &rect)) return;
  int farX = 0, farY = 0;
  WindowPosTextToPixels(window, "0x0", true, true, farX, farY);
  const int right = farX - rect.right, bottom = farY - rect.bottom;
  SetOrAdd(*element, "left_top", Variant(Pixels(rect.left) + "x" + Pixels(rect.top)));
  SetOrAdd(*element, "right_bottom", Variant(Pixels(right) + "x" + Pixels(bottom)));
  if (ShowHint())
    SetHint("(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ") - (" + std::to_string(right) +
            ", " + std::to_string(bottom) + ")");
}

// ---- showing a rectangle ---------------------------------------------------------------------------

TUIShowFrameRectCommand::TUIShowFrameRectCommand() {
  FTypeName = "uishowframerectcommand";
  SetParam("ObjectName", Variant("uielement"));
  AddParam("left_top", Variant("0_0x0_0"), BOM_PARAM_STORED);
  AddParam("right_bottom", Variant("0_0x0_0"), BOM_PARAM_STORED);
  AddParam("FrameAction", Variant("hide"), BOM_PARAM_STORED);
  AddParam("FilledFrame", Variant(false), BOM_PARAM_STORED);
  AddParam("Reverse", Variant(true), BOM_PARAM_STORED);
}

TUIShowFrameRectCommand::~TUIShowFrameRectCommand() = default;

RECT TUIShowFrameRectCommand::FrameRectOf(const IUIElementPtr& element, HWND reference) const {
  RECT rect{-32768, -32768, 32767, 32767};
  auto corner = [&](const char* param) {
    const std::string name = GetParamStr(param);
    return name.empty() ? std::string("0_0x0_0") : element->GetParamStr(name, "0_0x0_0");
  };
  int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  WindowPosTextToPixels(reference, corner("left_top"), false, false, left, top);
  if (GetParamBool("Reverse", true)) {
    WindowPosTextToPixels(reference, corner("right_bottom"), true, true, right, bottom);
  } else {
    WindowSizeTextToPixels(reference, corner("right_bottom"), false, false, right, bottom);
  }
  return RECT{left, top, right, bottom};
}

void TUIShowFrameRectCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element) return;
  HWND reference = static_cast<HWND>(ControlWindowHandleOf(FindObject("../..")));
  RECT rect;
  try {
    rect = FrameRectOf(element, reference);
  } catch (const EConvertError&) {
    return;
  }
  if (!element->GetParamBool("FilledFrame", true)) {
    // Drawing the same frames again erases them.
    HDC screen = ::GetDC(nullptr);
    if (!screen) return;
    RECT frame = rect;
    for (int i = 0; i < 3; ++i) {
      ::DrawFocusRect(screen, &frame);
      ::InflateRect(&frame, 1, 1);
    }
    ::ReleaseDC(nullptr, screen);
    return;
  }
  if (FFrame) {
    FFrame.reset();
    return;
  }
  RECT visible;
  const RECT screen = VirtualScreen();
  if (!::IntersectRect(&visible, &rect, &screen)) return;
  FFrame = CreateGreenWindow(visible, kFrameClass, true);
}

// ---- selecting a region ----------------------------------------------------------------------------

TUISelectRegionCommand::TUISelectRegionCommand() { FTypeName = "uiselectregioncommand"; }

TUISelectRegionCommand::~TUISelectRegionCommand() {
  if (FOverlay) ::SetWindowLongPtrA(FOverlay.get(), GWLP_USERDATA, 0);
}

bool TUISelectRegionCommand::GetEnabled() { return FState == Idle && TUIElementActiveCommand::GetEnabled(); }

void TUISelectRegionCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || FState != Idle) return;
  RegisterClassOnce(kOverlayClass, OverlayProc, ::LoadCursorA(nullptr, IDC_SIZEALL));
  const RECT screen = VirtualScreen();
  HWND overlay = ::CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kOverlayClass, "", WS_POPUP,
                                   screen.left, screen.top, screen.right - screen.left, screen.bottom - screen.top,
                                   nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (!overlay) return;
  FOverlay.reset(overlay);
  ::SetWindowLongPtrA(overlay, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Almost invisible, yet it takes the clicks everywhere: the user's own press starts the drag.
  ::SetLayeredWindowAttributes(overlay, 0, 1, LWA_ALPHA);
  FSelection = CreateGreenWindow(RECT{0, 0, 1, 1}, kSelectionClass, false);
  FTarget = element;
  FRect = RECT{};
  FState = WaitingForButton;
  ::SetWindowPos(overlay, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(overlay);
  ::SetFocus(overlay);
  ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEALL));
  SetEnabled(false);
}

LRESULT CALLBACK TUISelectRegionCommand::OverlayProc(HWND window, UINT message, WPARAM wParam,
                                                     LPARAM lParam) noexcept {
  try {
    auto* self = reinterpret_cast<TUISelectRegionCommand*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self) return self->HandleOverlayMessage(window, message, wParam, lParam);
  } catch (const std::exception&) {
    // A failed step leaves the selection as it was; Escape still ends it.
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TUISelectRegionCommand::HandleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto screenPoint = [&] {
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(window, &point);
    return point;
  };
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      ::GetClientRect(window, &client);
      ::FillRect(reinterpret_cast<HDC>(wParam), &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      return 1;
    }
    case WM_MOUSEMOVE:
      if (FTarget && FState != Idle) MoveTo(screenPoint());
      return 0;
    case WM_LBUTTONDOWN:
      if (FState == WaitingForButton) {
        // The drag holds the mouse from the user's own press on.
        ::SetCapture(window);
        MoveTo(screenPoint());
        FState = Dragging;
      }
      return 0;
    case WM_LBUTTONUP:
      if (FState == Dragging) {
        MoveTo(screenPoint());
        StoreSelection();
        Finish();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window && FState == Dragging) Finish();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) Finish();
      return 0;
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEALL));
      return TRUE;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

void TUISelectRegionCommand::MoveTo(POINT screen) {
  if (FState == WaitingForButton) {
    FRect = RECT{screen.x, screen.y, screen.x, screen.y};
  } else {
    FRect.right = screen.x;
    FRect.bottom = screen.y;
    if (FSelection) {
      const LONG left = std::min(FRect.left, FRect.right), top = std::min(FRect.top, FRect.bottom);
      const LONG width = std::max<LONG>(1, std::abs(FRect.right - FRect.left));
      const LONG height = std::max<LONG>(1, std::abs(FRect.bottom - FRect.top));
      ::SetWindowPos(FSelection.get(), HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }
  UpdateHint(screen);
}

void TUISelectRegionCommand::UpdateHint(POINT screen) {
  std::string text;
  if (FState == WaitingForButton) {
    text = "(" + std::to_string(screen.x) + ", " + std::to_string(screen.y) + ")";
  } else {
    text = "(" + std::to_string(FRect.left) + "," + std::to_string(FRect.top) + ") - (" +
           std::to_string(FRect.right) + "," + std::to_string(FRect.bottom) + ")\r\n" +
           std::to_string(std::abs(FRect.right - FRect.left)) + " x " +
           std::to_string(std::abs(FRect.bottom - FRect.top));
  }
  if (!FHint) FHint = std::make_unique<TUIScreenHint>();
  FHint->Show(POINT{screen.x, screen.y + 10}, text);
}

void TUISelectRegionCommand::StoreSelection() {
  if (!FTarget) return;
  const LONG left = std::min(FRect.left, FRect.right), right = std::max(FRect.left, FRect.right);
  const LONG top = std::min(FRect.top, FRect.bottom), bottom = std::max(FRect.top, FRect.bottom);
  IUIUndoRedoEnginePtr engine = GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    SetOrAdd(*FTarget, "left_top", Variant(Pixels(left) + "x" + Pixels(top)));
    SetOrAdd(*FTarget, "right_bottom", Variant(Pixels(right) + "x" + Pixels(bottom)));
  } catch (...) {
    if (engine) engine->EndGroup();
    throw;
  }
  if (engine) engine->EndGroup();
}

void TUISelectRegionCommand::Finish() {
  if (FOverlay) {
    HWND overlay = FOverlay.get();
    ::SetWindowLongPtrA(overlay, GWLP_USERDATA, 0);
    if (::GetCapture() == overlay) ::ReleaseCapture();
    FOverlay.reset();
  }
  FSelection.reset();
  FHint.reset();
  FState = Idle;
  FTarget.reset();
  // Off and on again, so that listeners see the command enabled.
  SetEnabled(false);
  SetEnabled(true);
}

void RegisterUIGeometryCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUICommandClasses();
    RegisterObjectClass<TUIUpdateSizeParamsCommand>("uiupdatesizeparamscommand");
    RegisterObjectClass<TUIUpdateAlignParamsCommand>("uiupdatealignparamscommand");
    RegisterObjectClass<TUIUpdatePositionParamsCommand>("uiupdatepositionparamscommand");
    RegisterObjectClass<TUIShowFrameRectCommand>("uishowframerectcommand");
    RegisterObjectClass<TUIUpdateCenterParamsCommand>("uiupdatecenterparamscommand");
    RegisterObjectClass<TUISelectRegionCommand>("uiselectregioncommand");
  });
}
