// The command table: command words in matching order with their handlers, and the handler
// bracket (START/STOP trace lines around the work, RegistryLock held throughout).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/connection.h"

namespace grevik {

using CommandHandler = std::function<void(Connection& connection, std::string_view request)>;

class CommandTable {
 public:
  struct Command {
    std::string word;
    CommandHandler handler;
    std::string stop_text;  // the STOP trace line
  };

  // Appends a command; stop_text defaults to "STOP : command " + word.
  void Add(std::string word, CommandHandler handler, std::string stop_text = {});

  // The first command matching the line (the word alone, or the word and one space, ANSI case
  // ignored); *request gets the rest after that space. Null when none matches.
  const Command* Match(std::string_view line, std::string_view* request) const;

  // Runs the command's handler inside its bracket. Exceptions travel on after the STOP line.
  static void Run(const Command& command, Connection& connection, std::string_view request);

 private:
  std::vector<Command> commands_;
};

}  // namespace grevik
