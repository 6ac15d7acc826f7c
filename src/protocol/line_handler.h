// Handling of received lines: each the enciphered path, then the plain path.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "protocol/command_batch.h"
#include "protocol/command_table.h"
#include "protocol/connection.h"

namespace grevik {

// The access check run before every line; false means the connection was refused and closed.
using AccessCheck = std::function<bool(Connection& connection)>;

// Runs the handlers a non-empty line of the batch's connection calls for, on the batch's
// thread. Handler exceptions reach the caller.
void HandleLine(const CommandTable& table, const AccessCheck& check, CommandBatch& batch,
                std::string_view line);

// HandleLine for the lines in order, the first in any case and each later one while the
// connection takes more (Connection::TakesMoreLines); returns how many ran.
size_t HandleLines(const CommandTable& table, const AccessCheck& check, CommandBatch& batch,
                   std::span<const std::string_view> lines);

}  // namespace grevik
