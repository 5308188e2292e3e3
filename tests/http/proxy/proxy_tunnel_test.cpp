// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Pixhaul developers

// Through a proxy that follows a script: the bytes of the proxy form, of the CONNECT tunnel and
// of SOCKS5 (with and without a user, the name or the address), and every way such a proxy says
// no, stalls, closes or cannot be reached, with the exact line each ends in.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "http/http_client.h"
#include "http/proxy/proxy_choice.h"
#include "http/socket/socket_stack.h"
#include "tests/http/http_client_fixture.h"
#include "tests/support/raised.h"
#include "tests/support/scripted_server.h"

namespace pixhaul::test {
namespace {

constexpr const char* kImageHost = "img.pixhaul.test";
// "ann:secret" in Base64.
constexpr const char* kAnnBasic = "YW5uOnNlY3JldA==";

const char* NoEnvironment(const char*) { return nullptr; }

std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += static_cast<char>(value);
  return text;
}

// The SOCKS5 request for `host` by name on port 8080.
std::string NameRequest(const std::string& host) {
  return Bytes({5, 1, 0, 3, static_cast<int>(host.size())}) + host + Bytes({0x1F, 0x90});
}
const std::string kAddressRequest = Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});
const std::string kGreeting = Bytes({5, 1, 0});
const std::string kGreetingWithUser = Bytes({5, 2, 0, 2});
const std::string kAnnLogin = Bytes({1, 3}) + "ann" + Bytes({6}) + "secret";
// Success, bound to 0.0.0.0:0.
const std::string kSocksSuccess = Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0});

std::string SocksReply(int code) { return Bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0}); }

// A SOCKS5 proxy without authentication that answers the request with `reply`, then, on
// success, serves the image as the image host would.
Script SocksProxy(size_t requestBytes, const std::string& reply) {
  Script script;
  script.ReceiveBytes(3).Send(Bytes({5, 0})).ReceiveBytes(requestBytes).Send(reply);
  if (reply == kSocksSuccess) script.ReceiveUntil("\r\n\r\n").Send(CountedReply("200 OK", "img"));
  return script;
}

struct Row {
  std::string name;
  std::string proxy;  // the proxy's address; "{}" stands for the scripted proxy's port
  std::string url;
  Script script;
  std::string outcome;
  std::string received;  // byte for byte what the proxy received
  int readLimitMs = kTestReadTimeoutMs;
};

std::string WithPort(std::string text, int port) {
  const size_t at = text.find("{}");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(port));
  return text;
}

TEST(ProxyRoute, ScriptedProxiesSeeExactlyTheirProtocolAndEveryRefusalHasItsLine) {
  const std::string url = std::string("http://") + kImageHost + ":8080/a.png";
  const std::string secureUrl = std::string("https://") + kImageHost + "/a.png";
  const std::string connect =
      std::string("CONNECT ") + kImageHost + ":443 HTTP/1.1\r\nHost: " + kImageHost + ":443\r\n";
  const std::string origin = WorkerRequest("/a.png", kImageHost);
  std::vector<Row> rows;
  rows.push_back(
      {"proxy form: the absolute target and the proxy's credentials",
       "http://ann:secret@127.0.0.1:{}", url, ServeOnce(CountedReply("200 OK", "img")), "body: img",
       "GET " + url + " HTTP/1.1\r\nHost: " + kImageHost +
           "\r\nAccept: text/html, */*\r\nReferer: " + kWorkerReferer + "\r\nUser-Agent: " +
           kWorkerUserAgent + "\r\nProxy-Authorization: Basic " + kAnnBasic + "\r\n\r\n"});
  rows.push_back({"proxy form: 407", "http://127.0.0.1:{}", url,
                  ServeOnce("HTTP/1.1 407 Proxy Authentication Required\r\n"
                            "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n"),
                  "EIdProxyAuthenticationRequired: Proxy authentication required.",
                  WorkerRequest(url, kImageHost)});
  rows.push_back({"tunnel refused", "http://127.0.0.1:{}", secureUrl,
                  ServeOnce("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"),
                  "EIdProxyError: Proxy refused the tunnel: 403 Forbidden.", connect + "\r\n"});
  rows.push_back({"tunnel: 407 although credentials were sent", "http://ann:secret@127.0.0.1:{}",
                  secureUrl, ServeOnce("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"),
                  "EIdProxyAuthenticationRequired: Proxy authentication required.",
                  connect + "Proxy-Authorization: Basic " + kAnnBasic + "\r\n\r\n"});
  rows.push_back({"tunnel to an IPv6 literal with its port", "http://127.0.0.1:{}",
                  "https://[::1]:8443/a.png", ServeOnce("HTTP/1.1 502 Bad Gateway\r\n\r\n"),
                  "EIdProxyError: Proxy refused the tunnel: 502 Bad Gateway.",
                  "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n\r\n"});
  rows.push_back({"tunnel: the proxy never answers", "http://127.0.0.1:{}", secureUrl,
                  Script().ReceiveUntil("\r\n\r\n").Pause(1500), "EIdReadTimeout: Read timed out.",
                  connect + "\r\n", 300});
  rows.push_back({"tunnel: the proxy stops inside its head", "http://127.0.0.1:{}", secureUrl,
                  Script().ReceiveUntil("\r\n\r\n").Send("HTTP/1.1 200 OK\r\n").Pause(1500),
                  "EIdReadTimeout: Read timed out.", connect + "\r\n", 300});
  rows.push_back({"socks5h: the name goes to the proxy", "socks5h://127.0.0.1:{}", url,
                  SocksProxy(NameRequest(kImageHost).size(), kSocksSuccess), "body: img",
                  kGreeting + NameRequest(kImageHost) + WorkerRequest("/a.png", kImageHost)});
  rows.push_back({"socks5: the name is resolved here", "socks5://127.0.0.1:{}", url,
                  SocksProxy(kAddressRequest.size(), kSocksSuccess), "body: img",
                  kGreeting + kAddressRequest + origin});
  rows.push_back({"socks5h with a user and password", "socks5h://ann:secret@127.0.0.1:{}", url,
                  Script()
                      .ReceiveBytes(4)
                      .Send(Bytes({5, 2}))
                      .ReceiveBytes(kAnnLogin.size())
                      .Send(Bytes({1, 0}))
                      .ReceiveBytes(NameRequest(kImageHost).size())
                      .Send(kSocksSuccess)
                      .ReceiveUntil("\r\n\r\n")
                      .Send(CountedReply("200 OK", "img")),
                  "body: img", kGreetingWithUser + kAnnLogin + NameRequest(kImageHost) + origin});
  rows.push_back({"socks5: the password is refused", "socks5h://ann:secret@127.0.0.1:{}", url,
                  Script()
                      .ReceiveBytes(4)
                      .Send(Bytes({5, 2}))
                      .ReceiveBytes(kAnnLogin.size())
                      .Send(Bytes({1, 1})),
                  "EIdSocksError: SOCKS5 proxy: authentication failed.",
                  kGreetingWithUser + kAnnLogin});
  rows.push_back({"socks5: no method the client offers", "socks5h://127.0.0.1:{}", url,
                  Script().ReceiveBytes(3).Send(Bytes({5, 0xFF})),
                  "EIdSocksError: SOCKS5 proxy: no acceptable authentication method.", kGreeting});
  rows.push_back({"socks5: not a SOCKS5 proxy", "socks5h://127.0.0.1:{}", url,
                  Script().ReceiveBytes(3).Send("HTTP/1.1 400 Bad Request\r\n\r\n"),
                  "EIdSocksError: SOCKS5 proxy: malformed reply.", kGreeting});
  rows.push_back({"socks5: silent after the greeting", "socks5h://127.0.0.1:{}", url,
                  Script().ReceiveBytes(3).Pause(1500), "EIdReadTimeout: Read timed out.",
                  kGreeting, 300});
  rows.push_back({"socks5: stops inside its reply", "socks5h://127.0.0.1:{}", url,
                  Script()
                      .ReceiveBytes(3)
                      .Send(Bytes({5, 0}))
                      .ReceiveBytes(NameRequest(kImageHost).size())
                      .Send(Bytes({5, 0, 0}))
                      .Pause(1500),
                  "EIdReadTimeout: Read timed out.", kGreeting + NameRequest(kImageHost), 300});
  rows.push_back({"socks5: closes after the greeting", "socks5h://127.0.0.1:{}", url,
                  Script().ReceiveBytes(3).Close(),
                  "EIdConnClosedGracefully: Connection Closed Gracefully.", kGreeting});
  const std::vector<std::string> reasons = {
      "general failure",       "connection not allowed",     "network unreachable",
      "host unreachable",      "connection refused",         "TTL expired",
      "command not supported", "address type not supported", "unknown reply"};
  for (size_t i = 0; i < reasons.size(); ++i) {
    rows.push_back({"socks5: reply code " + std::to_string(i + 1), "socks5h://127.0.0.1:{}", url,
                    SocksProxy(NameRequest(kImageHost).size(), SocksReply(static_cast<int>(i + 1))),
                    "EIdSocksError: SOCKS5 proxy: " + reasons[i] + ".",
                    kGreeting + NameRequest(kImageHost)});
  }

  TIdStack::SetHostResolver([](const std::string& host) {
    return host == kImageHost ? std::vector<TIdResolvedAddress>{{AF_INET, "127.0.0.1"}}
                              : std::vector<TIdResolvedAddress>{};
  });
  struct ResolverReset {
    ~ResolverReset() { TIdStack::SetHostResolver(nullptr); }
  } resolverReset;
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer proxy({row.script});
    TIdConnectionInterceptOpenSSL intercept;
    TIdHTTP http;
    UseWorkerSettings(http);
    http.SetIntercept(&intercept);
    http.SetReadTimeoutMs(row.readLimitMs);
    http.SetConnectTimeoutMs(kTestReadTimeoutMs);
    http.Proxies =
        ProxyChoice::Fixed(*ParseProxyAddress(WithPort(row.proxy, proxy.Port())), NoEnvironment);
    EXPECT_EQ(Outcome(http, row.url), row.outcome);
    EXPECT_FALSE(http.IsConnected() && row.outcome.rfind("body: ", 0) != 0);
    ASSERT_TRUE(proxy.WaitFinished(1));
    EXPECT_EQ(proxy.Received(0), row.received);
    EXPECT_EQ(proxy.AcceptedCount(), 1u);
  }
}

TEST(ProxyRoute, AProxyThatCannotBeReachedFailsWithTheSocketErrorText) {
  int refusedPort = 0;
  {
    ScriptedServer gone({});
    refusedPort = gone.Port();
  }
  for (const std::string scheme : {"http", "socks5", "socks5h"}) {
    for (const std::string url : {"http://img.pixhaul.test/a.png", "https://img.pixhaul.test/"}) {
      TIdConnectionInterceptOpenSSL intercept;
      TIdHTTP http;
      http.SetIntercept(&intercept);
      http.Proxies = ProxyChoice::Fixed(
          *ParseProxyAddress(scheme + "://127.0.0.1:" + std::to_string(refusedPort)),
          NoEnvironment);
      EXPECT_EQ(Outcome(http, url), "EIdSocketError: Socket Error # 10061\r\nConnection refused.")
          << scheme << " " << url;
    }
  }
}

TEST(ProxyRoute, WithoutAChoiceNothingOfTheProxyIsTouched) {
  // The described proxy form stays as the caller set it; the choice's default goes direct.
  EXPECT_TRUE(TIdHTTP().Proxies.AlwaysDirect());
  EXPECT_TRUE(ProxyChoice::FromEnvironment(NoEnvironment).For("https", kImageHost, 443) ==
              std::nullopt);
}

}  // namespace
}  // namespace pixhaul::test
