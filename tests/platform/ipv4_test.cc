/*
 * Checks ParseIPv4 on short, hexadecimal and octal address forms and on texts it has to refuse.
 */
#include "platform/ipv4.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

TEST(ParseIPv4Test, ClassicInetAddrForms) {
  const std::pair<std::string, IPv4Octets> parsed[] = {
      {"192.168.1.17", {192, 168, 1, 17}}, {"10.5", {10, 0, 0, 5}},   {"10.1.5", {10, 1, 0, 5}},
      {"0x0A.010.0.1", {10, 8, 0, 1}},     {"0.0.0.0", {0, 0, 0, 0}},
  };
  for (const auto& [text, octets] : parsed) {
    IPv4Octets out{};
    ASSERT_TRUE(ParseIPv4(text, &out)) << text;
    EXPECT_EQ(out, octets) << text;
  }
  // The broadcast address is refused too: inet_addr returns the same value for it as for an error.
  for (const char* text : {"", "255.255.255.255", "RECEPTION-2", "1.2.3.256", "1..2"}) {
    IPv4Octets out{};
    EXPECT_FALSE(ParseIPv4(text, &out)) << text;
  }
}

}  // namespace
}  // namespace grevik
