// What the caption buttons add to a window's own work: a frame repaint (RedrawWindow with
// RDW_FRAME | RDW_UPDATENOW) with five buttons against the same window without a rule, and a
// WM_NCHITTEST through the extender against the unhooked window. The frame path is chosen through
// the composition seam, as Wine does not composite.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/core/Actions.h"
#include "hook/core/IconManager.h"
#include "hook/core/WindowExtender.h"
#include "skins/SkinImages.h"
#include "support/DwmApi.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinBench.h"

namespace {

using namespace hook;

class TBenchAction : public TAction {
 protected:
  void AddOperations() override {
    GetOperations().Add(CreateOperation("RUN", "", "", "Run", 0));
    SetCurrentOperation(GetOperations().GetItems(0));
    SetNextOperation(GetOperations().GetItems(0));
  }
  bool DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) override { return true; }
};

class TBenchOwner : public TAbstractItem, public IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<IWindowExtender>&, uint32_t) override {}
  TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
};

void Prepare() {
  static const bool ready = [] {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterCaptionButtonClasses();
    RegisterItemClass<TBenchAction>("BENCHBUTTONACTION");
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = [](BOOL* enabled) -> HRESULT WINAPI {
      *enabled = FALSE;
      return S_OK;
    };
    ReplaceDwmApiBindingsForTesting(bindings);
    auto pool = std::make_shared<TIconManagerPool>();
    auto& center = skins::SkinManagerPool();
    center.DefaultManager();
    pool->SetIconManagerParamsString(center.GetSkinsText());
    SetIconManagerPool(pool);
    return true;
  }();
  (void)ready;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

HWND NewWindow(const wchar_t* caption) {
  const HWND wnd = ::CreateWindowExW(0, L"STATIC", caption, WS_OVERLAPPEDWINDOW, 100, 100, 600, 300, nullptr,
                                     nullptr, nullptr, nullptr);
  ::ShowWindow(wnd, SW_SHOWNA);
  Pump();
  return wnd;
}

std::shared_ptr<TWindowExtender> FiveButtons(HWND wnd) {
  static auto owner = std::make_shared<TBenchOwner>();
  std::string agents;
  for (int i = 0; i < 5; ++i) agents += "\\agent={\\name=B" + std::to_string(i) + "\\action_name=A}";
  auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(
      "\\action=BENCHBUTTONACTION{\\name=A}\\trigger=CAPTIONBUTTONTRIGGER{\\name=Buttons\\skin=" + agents + "}",
      "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  Pump();
  return extender;
}

void Repaint(HWND wnd) {
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

LPARAM CaptionCentre(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return MAKELPARAM((r.left + r.right) / 2, r.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2);
}

ZQ_WINBENCH(FrameRepaint_NoRule) {
  Prepare();
  static HWND wnd = NewWindow(L"plain");
  state.Run([&] { Repaint(wnd); });
}

ZQ_WINBENCH(FrameRepaint_FiveButtons) {
  Prepare();
  static HWND wnd = NewWindow(L"buttons");
  static auto extender = FiveButtons(wnd);
  state.Run([&] { Repaint(wnd); });
}

ZQ_WINBENCH(NcHitTest_Unhooked) {
  Prepare();
  static HWND wnd = NewWindow(L"plain hit");
  static const LPARAM at = CaptionCentre(wnd);
  state.Run([&] { ::SendMessageW(wnd, WM_NCHITTEST, 0, at); });
}

ZQ_WINBENCH(NcHitTest_FiveButtons) {
  Prepare();
  static HWND wnd = NewWindow(L"buttons hit");
  static auto extender = FiveButtons(wnd);
  static const LPARAM at = CaptionCentre(wnd);
  state.Run([&] { ::SendMessageW(wnd, WM_NCHITTEST, 0, at); });
}

}  // namespace
