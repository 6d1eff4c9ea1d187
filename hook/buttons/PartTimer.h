// A timer of a window part on the extender's service window, made on first use. The extender
// owns and frees the timer when it lets go of the window; this handle then stops touching it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "hook/core/WindowPart.h"
#include "hook/support/Timers.h"

namespace hook {

class TPartTimer {
 public:
  // onTimer runs in the window's thread; the timer is disabled before it runs.
  void Start(const std::shared_ptr<IWindowHandler>& handler, uint32_t milliseconds, std::function<void()> onTimer) {
    if (!Alive()) {
      FTimer = nullptr;
      if (!handler) return;
      TTimer* timer = handler->CreateNewTimer();
      if (!timer) return;
      FHandler = handler;
      FServiceWnd = handler->GetServiceWnd();
      FTimer = timer;
    }
    FTimer->SetOnTimer([onTimer = std::move(onTimer)](TTimer& sender) {
      sender.SetEnabled(false);
      const auto run = onTimer;  // the handler may free this timer object
      run();
    });
    FTimer->SetEnabled(false);
    FTimer->SetInterval(std::max<uint32_t>(milliseconds, 1));
    FTimer->SetEnabled(true);
  }
  void Stop() {
    if (Alive()) FTimer->SetEnabled(false);
  }
  bool Running() const { return Alive() && FTimer->Enabled(); }
  // Forgets the timer (the extender frees it).
  void Reset() {
    Stop();
    FTimer = nullptr;
    FHandler.reset();
    FServiceWnd = nullptr;
  }

 private:
  bool Alive() const {
    if (!FTimer) return false;
    const auto handler = FHandler.lock();
    return handler && FServiceWnd && handler->GetServiceWnd() == FServiceWnd;
  }
  std::weak_ptr<IWindowHandler> FHandler;
  HWND FServiceWnd = nullptr;
  TTimer* FTimer = nullptr;
};

}  // namespace hook
