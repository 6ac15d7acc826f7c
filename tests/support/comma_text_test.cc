/*
 * SplitCommaText cuts a text at commas and blanks, keeps quoted parts whole and reads a doubled
 * quote as one.
 */
#include "support/comma_text.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

TEST(SplitCommaTextTest, SplitsLikeACommaText) {
  struct Case {
    std::string text;
    // Empty items count between commas and after a last one, but blank text gives no items.
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"127.0.0.1,192.168.0.10", {"127.0.0.1", "192.168.0.10"}},
      {" 127.0.0.1 , 127.0.0.2 ", {"127.0.0.1", "127.0.0.2"}},
      {"127.0.0.1 127.0.0.2", {"127.0.0.1", "127.0.0.2"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
}

}  // namespace
}  // namespace grevik
