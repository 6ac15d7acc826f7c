/*
 * Peeks at one byte without waiting to learn whether the connection has ended.
 */
#include "platform/socket_probe.h"

#include <sys/socket.h>

#include <cerrno>

namespace grevik {

bool SocketPeerHasClosed(int fd) {
  char byte;
  ssize_t n;
  do {
    n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return false;
  // EAGAIN means a live connection with nothing to read.
  return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace grevik
