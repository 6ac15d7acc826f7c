/*
 * Checks the two steps that turn a request target into a file path: RequestPath decodes it,
 * IsSafeRelativePath judges the result.
 */
#include "http/request_handler.h"

#include <gtest/gtest.h>

#include <string>

namespace grevik {
namespace {

TEST(RequestPathTest, DropsQueryAndResolvesEscapes) {
  struct Case {
    const char* target;
    std::string path;
  };
  // Decoding leaves parent segments in place: "/%2e%2E%2Fx" becomes "/../x", so the safety check
  // has to see the decoded path. Incomplete or non-hex escapes stay as written.
  const Case cases[] = {
      {"/index.html?x=1&y=%41", "/index.html"},
      {"/sp%61ce%20name.txt", "/space name.txt"},
      {"/%2e%2E%2Fx", "/../x"},
      {"/a+b", "/a+b"},
      {"/bad%zz%4", "/bad%zz%4"},
      {"/tail%", "/tail%"},
      {"/nul%00x", std::string("/nul\0x", 6)},
      {"/%C0%E1", "/\xC0\xE1"},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestPath(c.target), c.path) << c.target;
}

TEST(IsSafeRelativePathTest, RefusesParentSegmentsBackslashesAndNul) {
  // Two dots are refused only as a whole segment, so "a..b" and "..x" pass.
  for (const char* path : {"index.html", "docs/a.txt", "a..b/c", "..x", "x/..y/z", "./a"}) {
    EXPECT_TRUE(IsSafeRelativePath(path)) << path;
  }
  for (std::string path : {"..", "../x", "docs/../../x", "docs/..", "a\\b", "..\\x"}) {
    EXPECT_FALSE(IsSafeRelativePath(path)) << path;
  }
  EXPECT_FALSE(IsSafeRelativePath(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace grevik
