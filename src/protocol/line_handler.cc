#include "protocol/line_handler.h"

#include <exception>
#include <string>

#include "log/log.h"
#include "protocol/server_state.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// prefix and text with its control characters escaped, for a trace line.
std::string Escaped(std::string_view prefix, std::string_view text) {
  std::string out;
  out.reserve(prefix.size() + text.size() + 16);
  out += prefix;
  AppendEscapedControlChars(&out, text);
  return out;
}

// Opens, logs and checks the line; *opened is empty when nothing opened.
bool OpenAndCheck(const AccessCheck& check, CommandBatch& batch, std::string_view line,
                  std::string* opened) {
  Connection& connection = batch.connection();
  try {
    *opened = OpenCommandLine(line, batch.state().command_key);
  } catch (const std::exception& e) {
    LogTrace(e.what());
    opened->clear();
  }
  batch.state().traffic.Write(connection, " IN=", *opened);
  if (LogWants(kLogTrace)) LogTrace(Escaped("RAW SEQ=", *opened));
  return check(connection);
}

// Runs the command the line names; false when none does.
bool RunMatched(const CommandTable& table, CommandBatch& batch, std::string_view line) {
  std::string_view text;
  const CommandTable::Command* command = table.Match(line, &text);
  if (command == nullptr) return false;
  CommandTable::Run(*command, Request(batch, command->word, text));
  return true;
}

}  // namespace

void HandleLine(const CommandTable& table, const AccessCheck& check, CommandBatch& batch,
                std::string_view line) {
  batch.state().registry_lock.AssertHeld();
  if (line.empty()) return;
  // Enciphered path: a plain line opens to the empty text and runs nothing here.
  std::string opened;
  if (OpenAndCheck(check, batch, line, &opened) && !opened.empty()) {
    RunMatched(table, batch, opened);
  }

  // Plain path: an enciphered line names no command and only leaves its log line.
  if (!RunMatched(table, batch, line) && LogWants(kLogTrace)) {
    LogTrace(Escaped("IdTCPServerNoCommandHandler AData=", line));
  }
}

size_t HandleLines(const CommandTable& table, const AccessCheck& check, CommandBatch& batch,
                   std::span<const std::string_view> lines) {
  size_t ran = 0;
  for (std::string_view line : lines) {
    if (ran > 0 && !batch.connection().TakesMoreLines()) break;
    HandleLine(table, check, batch, line);
    ++ran;
  }
  return ran;
}

}  // namespace grevik
