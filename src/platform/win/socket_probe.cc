#include "platform/socket_probe.h"

#include <winsock2.h>

namespace grevik {

bool SocketPeerHasClosed(int fd) {
  const SOCKET socket = static_cast<SOCKET>(fd);
  // Nothing to read yet, or data waiting: the peer is still there.
  if (!WaitReadable(fd, 0)) return false;
  char byte;
  int n = recv(socket, &byte, 1, MSG_PEEK);
  if (n > 0) return false;
  return n == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
}

bool WaitReadable(int fd, int timeout_ms) {
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(fd);
  entry.events = POLLRDNORM;
  return WSAPoll(&entry, 1, timeout_ms) != 0;
}

}  // namespace grevik
