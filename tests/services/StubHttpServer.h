// A small HTTP server on 127.0.0.1 inside the test process: one connection at a time, each
// answered by the test's handler with raw bytes and then closed. It records what it was asked.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zqtest {

struct StubRequest {
  std::string Method, Path, Headers, Body;
  // A header's value (name compared without case); empty when absent.
  std::string Header(const std::string& name) const {
    size_t at = 0;
    while ((at = Headers.find("\r\n", at)) != std::string::npos) {
      at += 2;
      const size_t colon = Headers.find(':', at);
      const size_t end = Headers.find("\r\n", at);
      if (colon == std::string::npos || colon > end) continue;
      if (_strnicmp(Headers.c_str() + at, name.c_str(), name.size()) == 0 && colon - at == name.size()) {
        size_t v = colon + 1;
        while (v < end && Headers[v] == ' ') ++v;
        return Headers.substr(v, end - v);
      }
    }
    return {};
  }
};

class StubHttpServer {
 public:
  // The handler writes the whole answer through send (it may send in parts and wait between them).
  using Handler = std::function<void(const StubRequest& request, const std::function<void(const std::string&)>& send)>;

  explicit StubHttpServer(Handler handler) : FHandler(std::move(handler)) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    FListen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    ::listen(FListen, 8);
    FThread = std::thread([this] { Serve(); });
  }
  ~StubHttpServer() {
    FStop = true;
    ::closesocket(FListen);
    if (FThread.joinable()) FThread.join();
    ::WSACleanup();
  }

  int Port() const { return FPort; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FPort) + path; }
  std::vector<StubRequest> Requests() {
    std::lock_guard<std::mutex> guard(FLock);
    return FRequests;
  }

 private:
  void Serve() {
    while (!FStop) {
      SOCKET client = ::accept(FListen, nullptr, nullptr);
      if (client == INVALID_SOCKET) break;
      StubRequest request;
      if (ReadRequest(client, request)) {
        {
          std::lock_guard<std::mutex> guard(FLock);
          FRequests.push_back(request);
        }
        FHandler(request, [client](const std::string& bytes) {
          size_t sent = 0;
          while (sent < bytes.size()) {
            const int n = ::send(client, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 65536)), 0);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
          }
        });
      }
      ::shutdown(client, SD_BOTH);
      ::closesocket(client);
    }
  }

  static bool ReadRequest(SOCKET client, StubRequest& request) {
    std::string data;
    char buffer[8192];
    size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const int n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const size_t space = line.find(' '), space2 = line.find(' ', space + 1);
    request.Method = line.substr(0, space);
    request.Path = line.substr(space + 1, space2 - space - 1);
    request.Headers = data.substr(lineEnd, headerEnd + 2 - lineEnd);
    request.Body = data.substr(headerEnd + 4);
    const std::string length = request.Header("Content-Length");
    const size_t expected = length.empty() ? 0 : std::stoul(length);
    while (request.Body.size() < expected) {
      const int n = ::recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      request.Body.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  Handler FHandler;
  SOCKET FListen = INVALID_SOCKET;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FLock;
  std::vector<StubRequest> FRequests;
};

// "HTTP/1.1 <status>" with a Content-Length and the body.
inline std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& headers = {}) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
         "Connection: close\r\n\r\n" + body;
}

}  // namespace zqtest
