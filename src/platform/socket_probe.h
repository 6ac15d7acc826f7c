// Questions to a connected socket that leave its data in place.
#pragma once

namespace grevik {

// Whether the peer has closed (or reset) the connection, asked without waiting and without
// reading any byte away.
bool SocketPeerHasClosed(int fd);

}  // namespace grevik
