/*
 * Sends commands on one connection and reports what comes back. Run checks a request, exchanges it
 * and prints the replies; Connections makes its own request because it shows the list's items as
 * records. ReadCommands feeds lines to RunLine, which converts and splits them for Run. An
 * accepted HELO sets registered_, which only shapes the explanation NoReply gives. Refusals and
 * missing replies come back as false, so a session can go on after them.
 */
#include "session.h"

#include <unistd.h>

#include <iostream>
#include <optional>
#include <stdexcept>

#include "client/command_help.h"
#include "client/request_check.h"
#include "line_editor.h"
#include "support/ansi.h"
#include "support/param_text.h"

void PrintHelp(const std::string& command) {
  if (command.empty()) {
    for (const grevik::CommandHelp& help : grevik::CommandHelps()) {
      std::cout << grevik::CommandHelpText(help);
    }
    return;
  }
  if (const grevik::CommandHelp* help = grevik::FindCommandHelp(command)) {
    std::cout << grevik::CommandHelpText(*help);
  } else {
    std::cout << "No command " << command << "; \"help\" lists them.\n";
  }
}

Session::Session(const Options& options, Output& output) : options_(options), output_(output) {
  if (options.key) client_.set_command_key(*options.key);
  client_.Connect(options.host, options.port, options.timeout);
}

bool Session::Run(std::string_view command, std::string_view params, bool raw) {
  if (!raw) {
    if (std::string mistake = grevik::RequestMistake(command, params); !mistake.empty()) {
      output_.Error(mistake + " (not sent)");
      return false;
    }
  }
  std::vector<std::string> replies =
      client_.Exchange(command, params, !options_.plain, options_.timeout);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    std::vector<grevik::ReplyField> reply = grevik::ParseReply(replies[i]);
    if (!raw) grevik::NameLockFields(command, &reply);
    output_.Reply(reply, i + 1, replies.size());
  }
  if (replies.empty()) {
    if (grevik::CommandAnswers(command)) {
      NoReply(command);
      return false;
    }
    output_.Note("(sent; " + std::string(command) + " gets no reply)");
    return true;
  }
  // Any other command counts as done once a reply came, whatever it says. HELO succeeds only with
  // an INT above 0; the default of -1 makes a reply without INT a refusal.
  if (!grevik::AnsiSameText(command, "HELO")) return true;
  if (grevik::GetInt(replies.front(), "INT", -1) > 0) {
    registered_ = true;
    return true;
  }
  output_.Note(grevik::RefusalReason(command, params));
  return false;
}

void Session::NoReply(std::string_view command) {
  std::string note = "(no reply within " + std::to_string(options_.timeout.count()) + " ms";
  // The first cause that fits is named, the most definite one first. With --plain no key can be to
  // blame, so the note may end after the time.
  if (!grevik::FindCommandHelp(command)) {
    note += ": the server answers no command it does not know";
  } else if (!registered_ && grevik::CommandRefusesWithHolder(command)) {
    note += ": " + std::string(command) +
            " is not answered on a connection without HELO (--helo, or HELO first)";
  } else if (!options_.plain) {
    note += ": the server may have another command key (--key) or be busy";
  }
  output_.Note(note + ")");
}

bool Session::Hello(std::string_view params) {
  return Run("HELO", grevik::AddIfAbsent(params, "VERSION", "2.3"));
}

bool Session::Connections() {
  std::optional<std::string> reply =
      client_.Request("CONNECT_LIST", "", !options_.plain, options_.timeout);
  if (!reply) {
    NoReply("CONNECT_LIST");
    return false;
  }
  std::string list = grevik::GetStr(*reply, "STR");
  std::vector<grevik::ReplyRecord> records;
  // Items count from 1 and an empty one ends the list: with two workstations, item 3 is empty and
  // records holds 2.
  for (int n = 1;; ++n) {
    std::string record = grevik::ListItemOf(list, "CONNECTIONS", n);
    if (record.empty()) break;
    records.push_back(grevik::ParseRecord(record));
  }
  output_.Note(std::to_string(records.size()) + " connection(s)");
  output_.Records(records);
  return true;
}

bool Session::ReadCommands(std::istream& in) {
  bool all_ok = true;
  // Both ends must be terminals; with either one redirected, lines are read from in. The line
  // editor reads the terminal itself and leaves in unused.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    std::cout << "Type a command and its parameters (Tab completes, \"help\" lists them, "
                 "BYE or Ctrl-D ends).\n";
    LineEditor editor(options_.host + ":" + std::to_string(options_.port) + "> ");
    while (std::optional<std::string> line = editor.ReadLine()) {
      if (!RunLine(*line, false, all_ok)) break;
    }
    return all_ok;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!RunLine(line, true, all_ok)) break;
  }
  return all_ok;
}

bool Session::RunLine(const std::string& typed, bool echo, bool& all_ok) {
  std::string line;
  try {
    line = output_.charset().ToWire(typed);
  } catch (const std::invalid_argument& error) {
    // Goes straight to std::cerr because the message quotes the typed character in the terminal's
    // charset, while Output::Error expects Windows-1251.
    std::cerr << "grevikctl: " << error.what() << " (not sent)\n";
    all_ok = false;
    return true;
  }
  // std::getline leaves the CR of a CR LF line end, which would otherwise become part of the last
  // parameter.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line[start] == '#') return true;
  // "  PING X=1" gives start 2, space 6 and parameters from 7. Without a space, npos makes substr
  // run to the end of the line and the parameters stay empty.
  std::size_t space = line.find(' ', start);
  std::string command = line.substr(start, space - start);
  std::size_t params_start = line.find_first_not_of(' ', space);
  std::string params = params_start == std::string::npos ? "" : line.substr(params_start);
  if (grevik::AnsiSameText(command, "help")) {
    PrintHelp(grevik::Trim(params));
    return true;
  }
  const bool raw = grevik::AnsiSameText(command, "raw");
  if (raw) {
    space = params.find(' ');
    command = params.substr(0, space);
    // Drops just one space, so any further ones are sent as typed.
    params = space == std::string::npos ? "" : params.substr(space + 1);
    if (command.empty()) {
      output_.Error("raw needs a command: raw CMD [PARAMS]");
      all_ok = false;
      return true;
    }
  }
  if (echo) output_.Echo(output_.charset().ToTerminal(command));
  // Run stands first so that it is called even after an earlier line failed.
  all_ok = Run(command, params, raw) && all_ok;
  // BYE ends the session even when Run failed, and "raw BYE" does too, since command was replaced
  // above.
  return !grevik::AnsiSameText(command, "BYE");
}
