// A 20 MB download from a server on 127.0.0.1 through the loader (thread, status callback,
// checks, delivery on the starting thread) against a bare WinInet read loop of the same body.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>
#include <vector>

#include "center/services/URLLoader.h"
#include "tests/services/StubHttpServer.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

const std::string& Body() {
  static const std::string body(20 * 1024 * 1024, 'z');
  return body;
}

zqtest::StubHttpServer& Server() {
  static zqtest::StubHttpServer server([](const zqtest::StubRequest&, const auto& send) {
    send(zqtest::HttpAnswer("200 OK", Body()));
  });
  return server;
}

}  // namespace

ZQ_WINBENCH(BareWinInetReadLoop) {
  const std::string url = Server().Url("/file");
  state.Run([&] {
    HINTERNET internet = ::InternetOpenA("bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET request = ::InternetOpenUrlA(internet, url.c_str(), nullptr, 0,
                                           INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    std::string data;
    std::vector<char> block(16384);
    DWORD read = 0;
    while (::InternetReadFile(request, block.data(), static_cast<DWORD>(block.size()), &read) && read > 0)
      data.append(block.data(), read);
    ::InternetCloseHandle(request);
    ::InternetCloseHandle(internet);
    if (data.size() != Body().size()) ::ExitProcess(1);
  });
}

ZQ_WINBENCH(LoaderDownload) {
  const std::string url = Server().Url("/file");
  state.Run([&] {
    auto done = std::make_shared<bool>(false);
    auto size = std::make_shared<size_t>(0);
    auto loader = TURLLoaderThread::Create();
    loader->Download = true;
    loader->SetOnDone([done, size](TURLLoaderThread& l) {
      *size = l.Succeeded() ? l.Data().size() : 0;
      *done = true;
    });
    loader->Start(url);
    loader.reset();
    zqtest::PumpUntil([&] { return *done; }, std::chrono::seconds(60));
    if (*size != Body().size()) ::ExitProcess(1);
  });
}
