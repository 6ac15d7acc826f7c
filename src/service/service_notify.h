// What the service tells systemd through $NOTIFY_SOCKET (the unit is Type=notify). Outside
// the service manager every call does nothing.
#pragma once

#include <string>

namespace grevik {

// The server serves: systemd counts the start as done.
void NotifyReady();
// One line for "systemctl status".
void NotifyStatus(const std::string& text);
// The orderly stop has begun.
void NotifyStopping();

}  // namespace grevik
