#include "platform/socket_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace grevik {
namespace {

TEST(SocketProbeTest, SeesThePeerCloseWithoutReadingData) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  EXPECT_FALSE(SocketPeerHasClosed(fds[0]));

  ASSERT_EQ(write(fds[1], "x", 1), 1);
  close(fds[1]);
  // Unread data first: the probe leaves it in place.
  EXPECT_FALSE(SocketPeerHasClosed(fds[0]));
  char byte = 0;
  ASSERT_EQ(read(fds[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  EXPECT_TRUE(SocketPeerHasClosed(fds[0]));
  close(fds[0]);
}

}  // namespace
}  // namespace grevik
