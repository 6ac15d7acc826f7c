// Handling of one received line: the enciphered path, then the plain path.
#pragma once

#include <functional>
#include <string_view>

#include "protocol/command_table.h"
#include "protocol/connection.h"

namespace grevik {

// The access check run before every line; false means the connection was refused and closed.
using AccessCheck = std::function<bool(Connection& connection)>;

// Runs the handlers a non-empty line calls for; the caller holds RegistryLock and the
// connection's traffic batch. Handler exceptions reach the caller.
void HandleLine(const CommandTable& table, const AccessCheck& check, Connection& connection,
                std::string_view line);

}  // namespace grevik
