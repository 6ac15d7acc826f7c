#include "protocol/line_handler.h"

#include <exception>
#include <string>

#include "log/log.h"
#include "protocol/registry_lock.h"
#include "protocol/sealing.h"
#include "protocol/traffic_log.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// prefix and text with its control characters escaped, for a trace line.
std::string_view Escaped(std::string_view prefix, std::string_view text) {
  std::string& out = LogLineBuffer();
  out += prefix;
  AppendEscapedControlChars(&out, text);
  return out;
}

// Opens, logs and checks the line; *opened is empty when nothing opened.
bool OpenAndCheck(const AccessCheck& check, Connection& connection, std::string_view line,
                  std::string* opened) {
  try {
    *opened = OpenCommandLine(line);
  } catch (const std::exception& e) {
    LogTrace(e.what());
    opened->clear();
  }
  Traffic().Write(connection, " IN=", *opened);
  if (LogWants(kLogTrace)) LogTrace(Escaped("RAW SEQ=", *opened));
  return check(connection);
}

// Runs the command the line names; false when none does.
bool RunMatched(const CommandTable& table, Connection& connection, std::string_view line) {
  std::string_view text;
  const CommandTable::Command* command = table.Match(line, &text);
  if (command == nullptr) return false;
  CommandTable::Run(*command, Request(connection, command->word, text));
  return true;
}

}  // namespace

void HandleLine(const CommandTable& table, const AccessCheck& check, Connection& connection,
                std::string_view line) {
  RegistryLock().AssertHeld();
  if (line.empty()) return;
  // Enciphered path: a plain line opens to the empty text and runs nothing here.
  std::string opened;
  if (OpenAndCheck(check, connection, line, &opened) && !opened.empty()) {
    RunMatched(table, connection, opened);
  }

  // Plain path: an enciphered line names no command and only leaves its log line.
  if (!RunMatched(table, connection, line) && LogWants(kLogTrace)) {
    LogTrace(Escaped("IdTCPServerNoCommandHandler AData=", line));
  }
}

size_t HandleLines(const CommandTable& table, const AccessCheck& check, Connection& connection,
                   std::span<const std::string_view> lines) {
  size_t ran = 0;
  for (std::string_view line : lines) {
    if (ran > 0 && !connection.TakesMoreLines()) break;
    HandleLine(table, check, connection, line);
    ++ran;
  }
  return ran;
}

}  // namespace grevik
