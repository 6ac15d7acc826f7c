// Questions to a connected socket that leave its data in place.
#pragma once

namespace grevik {

// Whether the peer has closed (or reset) the connection, asked without waiting and without
// reading any byte away.
bool SocketPeerHasClosed(int fd);

// Waits until the socket has data to read (or its end, or an error); false when timeout_ms
// passed first.
bool WaitReadable(int fd, int timeout_ms);

}  // namespace grevik
