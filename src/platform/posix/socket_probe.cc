/*
 * Examines a socket without consuming its data, repeating calls that a signal interrupts.
 */
#include "platform/socket_probe.h"

#include <poll.h>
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
  // 0 bytes means an orderly end; EAGAIN means open but quiet; other errors count as closed.
  return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&entry, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // A failed poll also gives true.
  return ready != 0;
}

}  // namespace grevik
