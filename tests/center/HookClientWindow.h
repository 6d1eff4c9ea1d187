#pragma once
// A message-only window of the hook library's messenger client class in this process: registered
// with the center's messenger server, this process is a hook library to the center. It writes down
// the packets the server sends it.
#include <windows.h>

#include <string>
#include <vector>

#include "objectmodel/uMessengerProtocol.h"
#include "support/Handles.h"

namespace zqtest {

class THookClientWindow {
 public:
  THookClientWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &THookClientWindow::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kHookMessengerClientWindowClass;
    ::RegisterClassA(&wc);
    FWindow.reset(::CreateWindowExA(0, kHookMessengerClientWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0,
                                    HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr), nullptr));
    ::SetWindowLongPtrA(FWindow.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The class may be registered already with another procedure.
    ::SetWindowLongPtrA(FWindow.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&THookClientWindow::Proc));
  }
  THookClientWindow(const THookClientWindow&) = delete;
  THookClientWindow& operator=(const THookClientWindow&) = delete;

  HWND hwnd() const { return FWindow.get(); }
  // The token the server handed to this window at its registration (empty before).
  std::string Token;
  // A request packet as this process's hook library sends it: with the token.
  std::string Request(const std::string& receiver, int32_t code, const std::string& data) const {
    return PackRequest(kNoRequestId, PackRequestBody(receiver, code, data, ::GetCurrentProcessId()), Token);
  }
  // Every server packet as it came.
  std::vector<std::string> ServerPackets;
  // The packets that read as server messages.
  std::vector<TMessengerServerMessage> Messages() const {
    std::vector<TMessengerServerMessage> messages;
    for (const std::string& packet : ServerPackets) {
      TMessengerServerMessage m;
      if (ReadServerMessage(packet, m)) messages.push_back(m);
    }
    return messages;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<THookClientWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data->dwData == kClientTokenPacketCode && data->lpData)
        self->Token.assign(static_cast<const char*>(data->lpData), data->cbData);
      if (data->dwData == kServerPacketCode && data->lpData)
        self->ServerPackets.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
      return 1;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
  TUniqueWindow FWindow;
};

}  // namespace zqtest
