/*
 * Checks how configured "Name=value" lines become response headers, and what is logged about lines
 * that cannot be sent. A line that fails the rules is dropped on its own, without affecting the
 * others.
 */
#include "http/response_headers.h"

#include <gtest/gtest.h>

#include "testing/capture_log.h"

namespace grevik {
namespace {

using namespace std::string_literals;

TEST(ResponseHeadersTest, OnlyTokenNamesWithControlFreeValuesAreSent) {
  // Names must be HTTP tokens, so a space, parenthesis, colon or non-ASCII letter rules a line
  // out. Values may be empty or hold bytes such as \xe9, but no control characters: a CR LF inside
  // a value would end the header and start another.
  const struct {
    std::string line;
    bool sent;
  } cases[] = {
      {"X-Served-By=Grevik", true},
      {"  Cache-Control =  no-store, max-age=0 ", true},
      {"X!#$%&'*+-.^_`|~9=ok", true},
      {"X-Latin=caf\xe9", true},
      {"X-Empty=", true},
      {"Bad Name=1", false},
      {"X(Paren)=1", false},
      {"X:Colon=1", false},
      {"=no name", false},
      {"no equals sign", false},
      {"X-Caf\xe9=1", false},
      {"X-Null=a"s + '\0' + "b", false},
      {"X-Split=a\r\nInjected: yes", false},
      {"X-Tab=a\tb", false},
      {"X-Del=a\x7f", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResponseHeadersOf({c.line}).size(), c.sent ? 1u : 0u) << c.line;
  }
  const HeaderList kept = ResponseHeadersOf({"  Cache-Control =  no-store ", "A=1"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], std::make_pair("Cache-Control"s, "no-store"s));
  EXPECT_EQ(kept[1], std::make_pair("A"s, "1"s));
}

TEST(ResponseHeadersTest, OneLogLinePerReadingNamesTheCountAndTheFirst) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  std::vector<std::string> lines = {"X-Good=1"};
  // 200 bad lines must still give a single log entry, in which control bytes appear as numbers,
  // \x01 as "#1;".
  for (int i = 0; i < 200; ++i) lines.push_back("\x01\x02garbage " + std::to_string(i) + "=\x03");
  EXPECT_EQ(ResponseHeadersOf(lines).size(), 1u);
  EXPECT_EQ(log.Text(),
            "> ResponseHeaders: 200 line(s) skipped, not a header a client can read; first: "
            "#1;#2;garbage 0=#3;\r\n");
  log.Clear();
  ResponseHeadersOf({"X-Good=1"});
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
}  // namespace grevik
