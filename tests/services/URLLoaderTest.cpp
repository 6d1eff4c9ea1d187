// The loader and the upload against an HTTP server on 127.0.0.1 started by the test: status
// texts, line ends of answers and downloads, redirects checked before connecting, bodies cut
// short, abort, and the upload's bytes and failures. No test reaches the network.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "center/services/URLLoader.h"
#include "center/services/UpdateRules.h"
#include "tests/services/StubHttpServer.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqtest::HttpAnswer;
using zqtest::StubHttpServer;
using zqtest::StubRequest;

struct LoadResult {
  bool Done = false;
  bool Succeeded = false;
  std::string Data;
  std::vector<std::string> Status;
};

LoadResult Load(const std::string& url, bool download) {
  auto result = std::make_shared<LoadResult>();
  auto loader = TURLLoaderThread::Create();
  loader->UserAgent = GetUserAgent();
  loader->Download = download;
  auto statusLock = std::make_shared<std::mutex>();
  loader->SetOnStatus([result, statusLock](TURLLoaderThread&, const std::string& text) {
    std::lock_guard<std::mutex> guard(*statusLock);
    result->Status.push_back(text);
  });
  const DWORD thread = ::GetCurrentThreadId();
  loader->SetOnDone([result, thread](TURLLoaderThread& l) {
    EXPECT_EQ(::GetCurrentThreadId(), thread);  // delivered on the starting thread
    result->Done = true;
    result->Succeeded = l.Succeeded();
    result->Data = l.Data();
  });
  loader->Start(url);
  loader.reset();
  EXPECT_TRUE(zqtest::PumpUntil([&] { return result->Done; }, std::chrono::seconds(30))) << url;
  std::lock_guard<std::mutex> guard(*statusLock);
  return *result;
}

TEST(URLLoader, AnswersDownloadsAndFailures) {
  StubHttpServer server([](const StubRequest& request, const auto& send) {
    const std::string& p = request.Path;
    if (p == "/missing") send(HttpAnswer("404 Not Found", "gone"));
    else if (p == "/answer") send(HttpAnswer("200 OK", "version=8.16\r\n"));
    else if (p == "/lfcr") send(HttpAnswer("200 OK", "a\n\r"));
    else if (p == "/setup") send(HttpAnswer("200 OK", std::string("MZ\0\r\n", 5)));
    else if (p == "/short") send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n" + std::string(50, 'x'));
    else if (p == "/large") send(HttpAnswer("200 OK", std::string(kMaxAnswerBytes + 1, 'a')));
    else if (p == "/nolength") send("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nhello\r\n");
    else send(HttpAnswer("500 Internal Server Error", ""));
  });
  struct Case {
    const char* path;
    bool download;
    bool succeeded;
    std::string data;  // expected exactly; empty: checked by prefix below
    const char* prefix;
  };
  const Case cases[] = {
      {"/missing", false, false, "The server answered 404 (Not Found)", ""},
      // An answer loses its line end, a download keeps every byte.
      {"/answer", false, true, "version=8.16", ""},
      {"/lfcr", false, true, "a\n", ""},
      {"/setup", true, true, std::string("MZ\0\r\n", 5), ""},
      {"/setup", false, true, std::string("MZ\0", 3), ""},
      {"/nolength", false, true, "hello", ""},
      {"/short", true, false, "", "The connection ended after 50 bytes"},
      {"/large", false, false, "", "The answer is larger than"},
  };
  for (const auto& c : cases) {
    const LoadResult r = Load(server.Url(c.path), c.download);
    EXPECT_EQ(r.Succeeded, c.succeeded) << c.path;
    if (!c.data.empty())
      EXPECT_EQ(r.Data, c.data) << c.path;
    else
      EXPECT_EQ(r.Data.rfind(c.prefix, 0), 0u) << c.path << ": " << r.Data;
  }
}

TEST(URLLoader, RedirectsAreFollowedOnlyToAllowedAddresses) {
  StubHttpServer server([](const StubRequest& request, const auto& send) {
    const std::string& p = request.Path;
    if (p == "/out") send(HttpAnswer("302 Found", "", "Location: http://updates.example.invalid/x\r\n"));
    else if (p == "/in") send(HttpAnswer("302 Found", "", "Location: /answer\r\n"));
    else if (p == "/loop") send(HttpAnswer("302 Found", "", "Location: /loop\r\n"));
    else if (p == "/answer") send(HttpAnswer("200 OK", "ok"));
    else send(HttpAnswer("404 Not Found", ""));
  });

  LoadResult r = Load(server.Url("/in"), false);
  EXPECT_TRUE(r.Succeeded);
  EXPECT_EQ(r.Data, "ok");

  // The plain-http target is refused before any name is resolved or connection made.
  r = Load(server.Url("/out"), false);
  EXPECT_FALSE(r.Succeeded);
  EXPECT_NE(r.Data.find("http://updates.example.invalid/x"), std::string::npos) << r.Data;
  for (const auto& text : r.Status) EXPECT_EQ(text.find("example.invalid"), std::string::npos) << text;

  const size_t before = server.Requests().size();
  r = Load(server.Url("/loop"), false);
  EXPECT_FALSE(r.Succeeded);
  EXPECT_EQ(server.Requests().size() - before, static_cast<size_t>(kMaxRedirects + 1));

  // A refused first address is never contacted at all.
  const size_t count = server.Requests().size();
  for (const char* url : {"http://updates.example.invalid/", "file:///C:/windows/win.ini", "ftp://127.0.0.1/"}) {
    r = Load(url, false);
    EXPECT_FALSE(r.Succeeded) << url;
    EXPECT_NE(r.Data.find("Refused"), std::string::npos) << r.Data;
  }
  EXPECT_EQ(server.Requests().size(), count);
}

TEST(URLLoader, AbortWithClearedHandlersReportsNothing) {
  TUniqueHandle started(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TUniqueHandle release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  StubHttpServer server([&](const StubRequest&, const auto& send) {
    send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n" + std::string(1000, 'x'));
    ::SetEvent(started.get());
    ::WaitForSingleObject(release.get(), 30000);
  });
  std::atomic<int> reports{0};
  auto loader = TURLLoaderThread::Create();
  loader->Download = true;
  loader->SetOnStatus([&](TURLLoaderThread&, const std::string&) { ++reports; });
  loader->SetOnDone([&](TURLLoaderThread&) { ++reports; });
  loader->Start(server.Url("/slow"));
  ASSERT_EQ(::WaitForSingleObject(started.get(), 30000), WAIT_OBJECT_0);
  loader->SetOnStatus(nullptr);
  loader->SetOnDone(nullptr);
  const int seen = reports;
  loader->Abort();
  std::weak_ptr<TURLLoaderThread> watch = loader;
  loader.reset();
  // Known difference: Wine does not wake a read already waiting on the socket when its handle is
  // closed (Windows does), so the server ends the answer here; the read then fails or ends short.
  ::SetEvent(release.get());
  // The worker ends by itself; once nothing holds the loader, nothing can report any more.
  EXPECT_TRUE(zqtest::PumpUntil([&] { return watch.expired(); }, std::chrono::seconds(30)));
  EXPECT_EQ(reports, seen);
}

TEST(UploadFileHttp, SendsTheFormByteForByteAndReportsFailures) {
  std::atomic<int> status{200};
  StubHttpServer server([&](const StubRequest&, const auto& send) {
    send(status == 200 ? HttpAnswer("200 OK", "stored") : HttpAnswer("500 Internal Server Error", "no"));
  });
  std::string content("log\0data\r\n--", 12);
  std::string response, error;
  ASSERT_TRUE(UploadFileHttp("ZqTest/1.0", "http://127.0.0.1:" + std::to_string(server.Port()), "/upload.php",
                             content, response, error));
  EXPECT_EQ(response, "200 OK");
  EXPECT_EQ(error, ";0");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Path, "/upload.php");
  EXPECT_EQ(requests[0].Header("User-Agent"), "ZqTest/1.0");
  const std::string type = requests[0].Header("Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
  const std::string boundary = type.substr(prefix.size());
  EXPECT_EQ(requests[0].Body, BuildMultipartBody(boundary, content));

  // The event-log upload's form of the call: the server and its port apart.
  EXPECT_TRUE(UploadFileHttpToPort("ZqTest/1.0", "http://127.0.0.1", server.Port(), response, error, content, "/u2"));
  EXPECT_EQ(server.Requests().back().Path, "/u2");

  status = 500;
  EXPECT_FALSE(UploadFileHttp("ZqTest/1.0", "http://127.0.0.1:" + std::to_string(server.Port()), "/upload.php",
                              content, response, error));
  EXPECT_EQ(response, "500 Internal Server Error");
  EXPECT_EQ(error.rfind("HttpQueryInfo;", 0), 0u) << error;

  // Another host over plain http is refused before anything is sent.
  const size_t count = server.Requests().size();
  EXPECT_FALSE(UploadFileHttp("ZqTest/1.0", "http://updates.example.invalid", "/upload.php", content, response, error));
  EXPECT_EQ(error.rfind("Address;", 0), 0u) << error;
  EXPECT_EQ(server.Requests().size(), count);
}

TEST(UserAgent, NamesProductAndSystem) {
  const std::string agent = GetUserAgent();
  EXPECT_EQ(agent.rfind("Zelquar/8.15 (Windows NT ", 0), 0u) << agent;
  EXPECT_EQ(agent.back(), ')');
}

}  // namespace
