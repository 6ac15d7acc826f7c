// The command table: command words in matching order with their handlers, and the handler
// bracket (START/STOP trace lines around the work).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/request.h"

namespace grevik {

using CommandHandler = std::function<void(const Request& request)>;

class CommandTable {
 public:
  struct Command {
    std::string word;
    CommandHandler handler;
    std::string stop_text;   // the STOP trace line
    std::string start_text;  // the START trace line, built once
  };

  // Appends a command; stop_text defaults to "STOP : command " + word.
  void Add(std::string word, CommandHandler handler, std::string stop_text = {});

  // The first command matching the line (the word alone, or the word and one space, ANSI case
  // ignored); *text gets the rest after that space. Null when none matches.
  const Command* Match(std::string_view line, std::string_view* text) const;

  // Runs the command's handler inside its bracket, on the thread of the request's batch.
  // Exceptions travel on after the STOP line.
  static void Run(const Command& command, const Request& request);

 private:
  std::vector<Command> commands_;
};

}  // namespace grevik
