// A stand-in for the window extender, registered as "WINDOWEXTENDER" by the tests: it records its
// life cycle through a reporter, subclasses its window so that the service sub-code 3 and
// WM_DESTROY reach its owner as the real one does, and answers the owner's questions from its
// parameter string.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "hook/core/ItemBase.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/WindowExtenderOwner.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"

namespace zqtest {

// event: "create", "init", "attach", "detach", "done", "close", "server"; visible: IsWindowVisible at
// that moment; rule: the decoded "window_rule_name".
using TExtenderReporter = std::function<void(const std::string& event, HWND window, bool visible,
                                             const std::string& rule, uint32_t argument)>;

inline TExtenderReporter& ExtenderReporter() {
  static TExtenderReporter reporter;
  return reporter;
}

class TTestWindowExtender : public hook::TAbstractItem,
                            public hook::IWindowExtender,
                            public hook::IHookedWindow,
                            public hook::IServerMessageRedirector {
 public:
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  void Initialize() override { Report("create", nullptr, 0); }
  void SetParam(const std::string& key, const Variant& value) override {
    if (key == "window_rule_name") FRuleName = HexToStr(value.AsString());
    if (key == "fail_attach") FFailAttach = true;
    TAbstractItem::SetParam(key, value);
  }

  void Init(const std::shared_ptr<hook::IWindowExtenderOwner>& owner) override {
    FOwner = owner;
    Report("init", nullptr, 0);
  }
  void Done() override {
    Report("done", FWnd, 0);
    FOwner.reset();
  }
  void Bind() override {}
  void Unbind() override {}
  HWND GetWnd() const override { return FWnd; }
  void AttachWindow(HWND wnd) override {
    if (FFailAttach) throw std::runtime_error("attach refused");
    FWnd = wnd;
    ::SetPropA(wnd, kSelfProp, this);
    // In the window's own character set, so that no message is converted on the way.
    FUnicode = ::IsWindowUnicode(wnd) != FALSE;
    const auto proc = reinterpret_cast<LONG_PTR>(&TTestWindowExtender::WndProc);
    FPrevious = reinterpret_cast<WNDPROC>(FUnicode ? ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, proc)
                                                   : ::SetWindowLongPtrA(wnd, GWLP_WNDPROC, proc));
    Report("attach", wnd, 0);
  }
  void DetachWindow() override {
    if (!FWnd) return;
    if (FPrevious && ::IsWindow(FWnd) &&
        reinterpret_cast<WNDPROC>(FUnicode ? ::GetWindowLongPtrW(FWnd, GWLP_WNDPROC)
                                           : ::GetWindowLongPtrA(FWnd, GWLP_WNDPROC)) == &TTestWindowExtender::WndProc)
      FUnicode ? ::SetWindowLongPtrW(FWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevious))
               : ::SetWindowLongPtrA(FWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevious));
    ::RemovePropA(FWnd, kSelfProp);
    Report("detach", FWnd, 0);
  }
  int WindowProcNestingCount() const override { return FNesting.load(); }
  void RequestExclusiveAccess() override {
    FLock.lock();
    if (FAccessDepth++ == 0) FAccessHolder = ::GetCurrentThreadId();
  }
  void ReleaseExclusiveAccess() override {
    if (--FAccessDepth == 0) FAccessHolder = 0;
    FLock.unlock();
  }
  void ReapplyRule() override {}
  std::string GetParamDefault(const std::string& key, const std::string& def) const override {
    return key == "window_rule_name" && !FRuleName.empty() ? FRuleName : def;
  }
  bool CaptionButtonsTakeWindow(HWND) override { return false; }
  bool CaptionButtonsAttached() override { return false; }

  // A center message addressed to the window: reported with its code, as "server_unguarded" when
  // the caller did not hold the extender's exclusive access.
  void OnRedirectedMessage(uintptr_t, const std::string&, int32_t commandCode, const std::string&) override {
    Report(FAccessHolder.load() == ::GetCurrentThreadId() ? "server" : "server_unguarded", FWnd,
           static_cast<uint32_t>(commandCode));
  }

  bool BeforeMessage(hook::TMessage&) override { return false; }
  void AfterMessage(hook::TMessage&, bool) override {}
  void ResetHook() override {}
  void ActionAfterMessage(const char*, hook::TMessage&, bool) override {}

 private:
  static constexpr const char* kSelfProp = "ZqTestWindowExtender";

  void Report(const char* event, HWND window, uint32_t argument) {
    if (const auto& reporter = ExtenderReporter())
      reporter(event, window, window && ::IsWindowVisible(window), FRuleName, argument);
  }

  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = static_cast<TTestWindowExtender*>(::GetPropA(wnd, kSelfProp));
    if (!self) return ::DefWindowProcW(wnd, msg, wParam, lParam);
    const WNDPROC previous = self->FPrevious;
    const bool unicode = self->FUnicode;
    auto callPrevious = [&] {
      return unicode ? ::CallWindowProcW(previous, wnd, msg, wParam, lParam)
                     : ::CallWindowProcA(previous, wnd, msg, wParam, lParam);
    };
    try {
      // Kept alive by the reference while the owner closes it.
      const auto keep = std::dynamic_pointer_cast<hook::IWindowExtender>(self->shared_from_this());
      const auto owner = self->FOwner.lock();
      if (owner && msg == RegisterSharedMessages().ServiceMessage && wParam == 3) {
        self->Report("close", wnd, static_cast<uint32_t>(lParam));
        owner->OnClose(keep, static_cast<uint32_t>(lParam));
        return 0;
      }
      if (owner && msg == WM_DESTROY) {
        self->Report("close", wnd, 2);
        owner->OnClose(keep, 2);
      }
      ++self->FNesting;
      const LRESULT result = callPrevious();
      --self->FNesting;
      return result;
    } catch (...) {
      return callPrevious();
    }
  }

  std::weak_ptr<hook::IWindowExtenderOwner> FOwner;
  HWND FWnd = nullptr;
  WNDPROC FPrevious = nullptr;
  bool FUnicode = true;
  std::atomic<int> FNesting{0};
  std::recursive_mutex FLock;
  int FAccessDepth = 0;  // changed only under FLock
  std::atomic<DWORD> FAccessHolder{0};
  std::string FRuleName;
  bool FFailAttach = false;
};

inline void RegisterTestWindowExtender() {
  static const bool once = [] {
    hook::RegisterItemClass<TTestWindowExtender>(hook::kWindowExtenderClassName);
    return true;
  }();
  (void)once;
}

}  // namespace zqtest
