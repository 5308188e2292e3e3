// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Pixhaul developers

// Header records: defaults and reset, the request lines in their fixed order, and the mapping
// of reply lines into fields with the rest kept raw.
#include "http/header_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "framework/exception.h"
#include "http/base64.h"
#include "tests/support/raised.h"

namespace pixhaul::test {
namespace {

using Lines = std::vector<std::string>;

TIdHeaderList ListOf(const Lines& lines) {
  TIdHeaderList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

class FixedZone : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("TZ", "XYZ-3", 1);
    ::tzset();
  }
};
const auto* const kZone = ::testing::AddGlobalTestEnvironment(new FixedZone);

TEST(EncodeBase64, StandardAlphabetAndPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeBase64(in), out) << "input: " << in;
}

TEST(TIdHeaderInfo, ConstructionRunsReset) {
  const TIdHeaderInfo info;
  EXPECT_EQ(info.Accept, "text/html, */*");
  EXPECT_EQ(info.UserAgent, "Mozilla/3.0 (compatible; Pixhaul HTTP client)");
  EXPECT_EQ(info.AcceptEncoding, "");
  EXPECT_EQ(info.Referer, "");
  EXPECT_EQ(info.ContentLength, 0);
  EXPECT_FALSE(info.HasContentLength);
  EXPECT_EQ(info.Date, 0);
  EXPECT_EQ(info.ExtraHeaders().Count(), 0);
  EXPECT_EQ(info.Owner(), nullptr);
}

// What a record reset between requests still sends: the caller's request fields stand, and
// everything a reply or an earlier request put there - lengths, ranges, connection, proxy,
// extra lines, the reply's own fields - is gone.
TEST(TIdHeaderInfo, ResetKeepsCallerFieldsAndClearsTheRest) {
  TIdHeaderInfo info;
  info.Accept = "x";
  info.AcceptCharSet = "utf-8";
  info.AcceptEncoding = "gzip";
  info.AcceptLanguage = "en";
  info.From = "me@h";
  info.Referer = "r";
  info.Username = "Aladdin";
  info.Password = "open sesame";
  info.UserAgent = "ua";
  info.Connection = "close";
  info.ContentType = "text/plain";
  info.ContentLength = 5;
  info.HasContentLength = true;
  info.ContentRangeStart = 1;
  info.ContentRangeEnd = 2;
  info.ProxyServer = "p";
  info.ProxyUsername = "pu";
  info.ProxyPort = 3128;
  info.Location = "/x";
  info.Date = 1;
  info.ExtraHeaders().Add("X: 1");
  info.Reset();
  TIdHeaderList lines;
  info.StoreToLines(lines);
  EXPECT_EQ(lines.Lines(), (Lines{"Accept: text/html, */*", "Accept-Encoding: gzip",
                                  "Accept-Language: en", "From: me@h", "Referer: r",
                                  "User-Agent: Mozilla/3.0 (compatible; Pixhaul HTTP client)",
                                  "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));
  EXPECT_FALSE(info.HasContentLength);
  EXPECT_EQ(info.ProxyPort, 0);
  EXPECT_EQ(info.Location, "");
  EXPECT_EQ(info.Date, 0);
}

TEST(TIdHeaderInfo, WorkerRequestIsExactlyThreeLines) {
  TIdHeaderInfo request;
  request.Referer = "http://www.bing.com/images/";
  request.UserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
  TIdHeaderList lines = ListOf({"stale line"});
  request.StoreToLines(lines);
  EXPECT_EQ(lines.Lines(),
            (Lines{"Accept: text/html, */*", "Referer: http://www.bing.com/images/",
                   "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"}));
}

TEST(TIdHeaderInfo, StoreToLinesWritesEveryFieldInOrder) {
  TIdHeaderInfo request;
  request.AcceptCharSet = "cs";
  request.AcceptEncoding = "ae";
  request.AcceptLanguage = "al";
  request.From = "f";
  request.Referer = "r";
  request.UserAgent = "ua";
  request.Connection = "c";
  request.ContentVersion = "cv";
  request.ContentEncoding = "ce";
  request.ContentLanguage = "cl";
  request.ContentType = "ct";
  request.ContentLength = 42;
  request.ContentRangeStart = 10;
  request.ContentRangeEnd = 20;
  request.Username = "Aladdin";
  request.Password = "open sesame";
  request.ProxyServer = "proxy";
  request.ProxyUsername = "proxy";
  request.ProxyPassword = "pw";
  request.ExtraHeaders().Add("X-One: 1");
  request.ExtraHeaders().Add(" folded");
  // Fields that are never written.
  request.Location = "/nowhere";
  request.Server = "srv";
  request.WWWAuthenticate = "Basic";
  TIdHeaderList lines;
  request.StoreToLines(lines);
  EXPECT_EQ(lines.Lines(),
            (Lines{"Accept: text/html, */*", "Accept-Charset: cs", "Accept-Encoding: ae",
                   "Accept-Language: al", "From: f", "Referer: r", "User-Agent: ua",
                   "Connection: c", "Content-Version: cv", "Content-Encoding: ce",
                   "Content-Language: cl", "Content-Type: ct", "Content-Length: 42",
                   "Range: bytes=10-20", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
                   "Proxy-Authorization: Basic cHJveHk6cHc=", "X-One: 1", " folded"}));
}

TEST(TIdHeaderInfo, RangeAndProxyLineConditions) {
  struct Case {
    uint32_t start, end;
    std::string proxyServer, proxyUser;
    Lines tail;
  };
  const std::vector<Case> cases = {
      {5, 0, "", "", {"Range: bytes=5-"}},
      {0, 10, "", "", {"Range: bytes=0-10"}},
      {4000000000u, 4000000001u, "", "", {"Range: bytes=4000000000-4000000001"}},
      {0, 0, "", "u", {}},
      {0, 0, "p", "", {}},
      {0, 0, "p", "u", {"Proxy-Authorization: Basic dTo="}},
  };
  for (const auto& c : cases) {
    TIdHeaderInfo request;
    request.Accept.clear();
    request.UserAgent.clear();
    request.ContentRangeStart = c.start;
    request.ContentRangeEnd = c.end;
    request.ProxyServer = c.proxyServer;
    request.ProxyUsername = c.proxyUser;
    TIdHeaderList lines;
    request.StoreToLines(lines);
    EXPECT_EQ(lines.Lines(), c.tail)
        << c.start << "-" << c.end << " proxy " << c.proxyServer << "/" << c.proxyUser;
  }
}

TEST(TIdHeaderInfo, SetExtraHeadersCopiesLines) {
  TIdHeaderInfo info;
  TIdHeaderList extra = ListOf({"A: 1", "B: 2"});
  info.SetExtraHeaders(extra);
  extra.Clear();
  EXPECT_EQ(info.ExtraHeaders().Lines(), (Lines{"A: 1", "B: 2"}));
}

TEST(TIdHeaderInfo, LoadFromLinesMapsFieldsAndKeepsTheRest) {
  TIdHeaderInfo reply;
  TIdHeaderList lines =
      ListOf({"Server: first", "  part", "Transfer-Encoding: chunked", "content-length: 1234",
              "Location: /one", "Location: /two", "X-Note: a", "Connection:  close ",
              "Content-Type: image/jpeg", "WWW-Authenticate: Basic", "Proxy-Authenticate: Basic p",
              "Content-Version: 1", "Content-Encoding: gzip", "Content-Language: de"});
  reply.LoadFromLines(lines);
  EXPECT_EQ(reply.Server, "first part");
  EXPECT_EQ(reply.ContentLength, 1234);
  EXPECT_TRUE(reply.HasContentLength);
  EXPECT_EQ(reply.Location, "/one");
  EXPECT_EQ(reply.Connection, "close ");  // trailing blanks stay
  EXPECT_EQ(reply.ContentType, "image/jpeg");
  EXPECT_EQ(reply.WWWAuthenticate, "Basic");
  EXPECT_EQ(reply.ProxyAuthenticate, "Basic p");
  EXPECT_EQ(reply.ContentVersion, "1");
  EXPECT_EQ(reply.ContentEncoding, "gzip");
  EXPECT_EQ(reply.ContentLanguage, "de");
  EXPECT_EQ(reply.ExtraHeaders().Lines(),
            (Lines{"Transfer-Encoding: chunked", "Location: /two", "X-Note: a"}));
  EXPECT_EQ(lines.Lines(), reply.ExtraHeaders().Lines());  // mapped lines were consumed
}

TEST(TIdHeaderInfo, LoadFromLinesClearsFieldsOfAbsentHeaders) {
  TIdHeaderInfo reply;
  TIdHeaderList first = ListOf({"Location: /x", "Content-Length: 9", "X: 1"});
  reply.LoadFromLines(first);
  TIdHeaderList second = ListOf({"Server: s"});
  reply.LoadFromLines(second);
  EXPECT_EQ(reply.Location, "");
  EXPECT_EQ(reply.ContentLength, 0);
  EXPECT_FALSE(reply.HasContentLength);
  EXPECT_EQ(reply.ExtraHeaders().Count(), 0);
}

TEST(TIdHeaderInfo, ContentLengthForms) {
  struct Case {
    std::string line;
    int32_t length;
    bool has;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Content-Length: 1234", 1234, true, "1234"},
      {"Content-Length: 0", 0, true, "0"},  // an explicit zero is told from an absent length
      {"Content-Length: abc", 0, false, "abc"},
      {"Content-Length: -5", -5, true, "-5"},
      {"Content-Length:   77  ", 77, true, "77  "},
      {"Content-Length: 99999999999", 0, true, "99999999999"},  // beyond 32 bits
      {"Content-Length:", 0, false, ""},
      {"X: 1", 0, false, ""},
  };
  for (const auto& c : cases) {
    TIdHeaderInfo reply;
    TIdHeaderList lines = ListOf({c.line});
    reply.LoadFromLines(lines);
    EXPECT_EQ(reply.ContentLength, c.length) << "line: " << c.line;
    EXPECT_EQ(reply.HasContentLength, c.has) << "line: " << c.line;
    EXPECT_EQ(reply.ContentLengthText, c.text) << "line: " << c.line;
  }
}

TEST(TIdHeaderInfo, ContentRangeBounds) {
  struct Case {
    std::string value;
    bool raises;
    uint32_t start, end;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bytes 0-499/1000", false, 0, 499, ""},
      {"bytes 500-999/*", false, 500, 999, ""},
      {"bytes 7-8", false, 7, 8, ""},
      {"bytes */1000", true, 0, 0, "'*/1000' is not a valid integer value"},
      {"bytes a-5/9", true, 0, 0, "'a' is not a valid integer value"},
      {"bytes 1-b/9", true, 0, 0, "'b' is not a valid integer value"},
      {"0-5/9", true, 0, 0, "'' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    TIdHeaderInfo reply;
    TIdHeaderList lines = ListOf({"Content-Range: " + c.value});
    if (c.raises) {
      EXPECT_EQ(Raised([&] { reply.LoadFromLines(lines); }), "EConvertError: " + c.message)
          << "value: " << c.value;
    } else {
      reply.LoadFromLines(lines);
      EXPECT_EQ(reply.ContentRangeStart, c.start) << "value: " << c.value;
      EXPECT_EQ(reply.ContentRangeEnd, c.end) << "value: " << c.value;
    }
  }
}

TEST(TIdHeaderInfo, AbsentContentRangeKeepsPreviousBounds) {
  TIdHeaderInfo reply;
  TIdHeaderList first = ListOf({"Content-Range: bytes 3-4/5"});
  reply.LoadFromLines(first);
  TIdHeaderList second = ListOf({"X: 1"});
  reply.LoadFromLines(second);
  EXPECT_EQ(reply.ContentRangeStart, 3u);
  EXPECT_EQ(reply.ContentRangeEnd, 4u);
}

TEST(TIdHeaderInfo, DatesAreShiftedToLocalTime) {
  const double kHour = 1.0 / 24;
  TIdHeaderInfo reply;
  TIdHeaderList lines = ListOf({"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Expires: -1",
                                "Last-Modified: Sun, 06 Nov 1994 08:49:37 +0100"});
  reply.LoadFromLines(lines);
  const double nov6 = 34644 + (8 * 3600 + 49 * 60 + 37) / 86400.0;
  EXPECT_NEAR(reply.Date, nov6 + 3 * kHour, 1e-9);
  EXPECT_NEAR(reply.Expires, 3 * kHour, 1e-9);
  EXPECT_NEAR(reply.LastModified, nov6 + 2 * kHour, 1e-9);
  EXPECT_EQ(reply.ExtraHeaders().Count(), 0);
}

}  // namespace
}  // namespace pixhaul::test
