/*
 * Finds the handler for a command line and runs it between two trace lines. Match tries the
 * commands in the order Add appended them and returns a pointer into the table's vector, which a
 * later Add may invalidate; Run takes that entry with the request.
 */
#include "protocol/command_table.h"

#include <utility>

#include "log/log.h"
#include "protocol/server_state.h"
#include "support/ansi.h"
#include "support/server_counters.h"

namespace grevik {
namespace {

// The word alone or followed by one space, compared by the ANSI case rules.
bool StartsWithWord(std::string_view line, std::string_view word) {
  if (line.size() < word.size()) return false;
  if (line.size() > word.size() && line[word.size()] != ' ') return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (AnsiUpperChar(line[i]) != AnsiUpperChar(word[i])) return false;
  }
  return true;
}

}  // namespace

void CommandTable::Add(std::string word, CommandHandler handler, std::string stop_text) {
  if (stop_text.empty()) stop_text = "STOP : command " + word;
  std::string start_text = ">>>>> START : command " + word;
  commands_.push_back(
      {std::move(word), std::move(handler), std::move(stop_text), std::move(start_text)});
}

const CommandTable::Command* CommandTable::Match(std::string_view line,
                                                 std::string_view* text) const {
  for (const Command& command : commands_) {
    // For the word "AB", the line "ab x" matches and leaves "x", "AB" leaves an empty text, and
    // "ABC" does not match.
    if (StartsWithWord(line, command.word)) {
      *text = line.size() > command.word.size() ? line.substr(command.word.size() + 1)
                                                : std::string_view();
      return &command;
    }
  }
  return nullptr;
}

void CommandTable::Run(const Command& command, const Request& request) {
  // The caller must already hold the registry lock; Run does not take it.
  request.batch.state().registry_lock.AssertHeld();
  CommandMeter meter(request.batch.state().counters.commands, command.word);
  LogTrace(command.start_text);
  try {
    command.handler(request);
  } catch (...) {
    LogTrace(command.stop_text);
    throw;
  }
  LogTrace(command.stop_text);
}

}  // namespace grevik
