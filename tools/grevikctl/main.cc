// grevikctl: talks to a Grevik server over its command protocol and prints the replies as
// tables. Exit codes: 0 done, 1 connection or reply failure, 2 bad command line.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/command_help.h"
#include "client/grevik_client.h"
#include "client/reply_table.h"
#include "line_editor.h"
#include "support/ansi.h"
#include "support/param_text.h"

namespace {

using grevik::GrevikClient;

constexpr const char* kUsage = R"(Usage: grevikctl [options] <subcommand> [arguments]

Talks to a Grevik server over its command protocol and prints each reply as a table.

Subcommands:
  ping                 PING
  version              GETVERSION: the server's version
  connections          CONNECT_LIST: one row per registered workstation
  hello [PARAMS]       HELO with PARAMS (VERSION=2.3 is added when missing)
  send CMD [PARAMS]    any command; prints every reply it gets
  session              reads commands from standard input, one "CMD PARAMS" a line, and
                       sends them on one connection (so locks stay held between lines);
                       blank lines and lines starting with # are skipped; BYE ends it.
                       In a terminal it prompts, edits lines, keeps a history and completes
                       command words and request keys (Tab); "help [CMD]" lists them
  commands [CMD]       what each command takes and answers (no connection needed)

PARAMS is a parameter text such as "COMPUTE=X&USER=y&PROJECT=3&MODULE=5". RID and TIME are
added unless given.

Options:
  --host H         server address (default 127.0.0.1)
  --port P         command port (default 7799)
  --plain          send plain command lines (default: enciphered with the command key)
  --key K          command key (default PELLARO)
  --helo PARAMS    register with HELO PARAMS first, on the same connection
  --timeout MS     how long to wait for a reply (default 5000)
  --help           this text
  --version        the version of grevikctl

Exit codes: 0 done, 1 connection error or missing reply, 2 bad command line.
)";

struct UsageError {
  std::string message;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 7799;
  bool plain = false;
  std::optional<std::string> key;
  std::optional<std::string> helo;
  GrevikClient::Timeout timeout = GrevikClient::kDefaultTimeout;
  std::string subcommand;
  std::vector<std::string> arguments;
};

int ParseNumber(const std::string& option, const std::string& text) {
  try {
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{option + " needs a number, not \"" + text + "\""};
}

// Reads "--name value" and "--name=value"; everything from the subcommand on is its own.
Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc && std::string(argv[i]).starts_with("--"); ++i) {
    std::string name = argv[i];
    std::optional<std::string> value;
    if (std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (++i >= argc) throw UsageError{name + " needs a value"};
      return argv[i];
    };
    if (name == "--help") {
      options.subcommand = "help";
      return options;
    } else if (name == "--version") {
      // Not "version": that subcommand asks the server for its version.
      options.subcommand = name;
      return options;
    } else if (name == "--plain") {
      options.plain = true;
    } else if (name == "--host") {
      options.host = take_value();
    } else if (name == "--port") {
      options.port = ParseNumber(name, take_value());
    } else if (name == "--key") {
      options.key = take_value();
    } else if (name == "--helo") {
      options.helo = take_value();
    } else if (name == "--timeout") {
      options.timeout = GrevikClient::Timeout(ParseNumber(name, take_value()));
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  if (i == argc) throw UsageError{"no subcommand given"};
  options.subcommand = argv[i];
  options.arguments.assign(argv + i + 1, argv + argc);
  return options;
}

// Every command with its keys, or the one named.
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

class Session {
 public:
  explicit Session(const Options& options) : options_(options) {
    if (options.key) client_.set_command_key(*options.key);
    client_.Connect(options.host, options.port, options.timeout);
  }

  // Sends one command and prints its replies; false when an expected reply did not come.
  bool Run(const std::string& command, const std::string& params) {
    std::vector<std::string> replies =
        client_.Exchange(command, params, !options_.plain, options_.timeout);
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (replies.size() > 1) std::cout << "-- reply " << i + 1 << " of " << replies.size() << '\n';
      std::cout << grevik::FormatReplyTable(replies[i]);
    }
    if (!replies.empty()) return true;
    if (!grevik::CommandAnswers(command)) {
      std::cout << "(sent; " << command << " gets no reply)\n";
      return true;
    }
    std::cout << "(no reply within " << options_.timeout.count()
              << " ms; likely reasons: the connection is not registered with HELO (--helo), the "
                 "server has another command key (--key), or it does not know the command)\n";
    return false;
  }

  bool Hello(const std::string& params) {
    return Run("HELO", grevik::AddIfAbsent(params, "VERSION", "2.3"));
  }

  // Prints the workstations as a record table, newest first as the server lists them.
  bool Connections() {
    std::optional<std::string> reply =
        client_.Request("CONNECT_LIST", "", !options_.plain, options_.timeout);
    if (!reply) {
      std::cout << "(no reply within " << options_.timeout.count() << " ms)\n";
      return false;
    }
    std::string list = grevik::GetStr(*reply, "STR");
    std::vector<std::string> records;
    for (int n = 1;; ++n) {
      std::string record = grevik::ListItemOf(list, "CONNECTIONS", n);
      if (record.empty()) break;
      records.push_back(std::move(record));
    }
    std::cout << records.size() << " connection(s)\n" << grevik::FormatRecordTable(records);
    return true;
  }

  // One command per line until the end of input or BYE: from a terminal with the line
  // editor, otherwise as read (each command echoed).
  bool ReadCommands(std::istream& in) {
    bool all_answered = true;
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      std::cout << "Type a command and its parameters (Tab completes, \"help\" lists them, "
                   "BYE or Ctrl-D ends).\n";
      LineEditor editor("grevik> ");
      while (std::optional<std::string> line = editor.ReadLine()) {
        if (!RunLine(*line, false, all_answered)) break;
      }
      return all_answered;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!RunLine(line, true, all_answered)) break;
    }
    return all_answered;
  }

 private:
  // Runs one line of a session; false once it said BYE.
  bool RunLine(std::string line, bool echo, bool& all_answered) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#') return true;
    std::size_t space = line.find(' ', start);
    std::string command = line.substr(start, space - start);
    std::string params = space == std::string::npos ? "" : line.substr(space + 1);
    if (grevik::AnsiSameText(command, "help")) {
      PrintHelp(grevik::Trim(params));
      return true;
    }
    if (echo) std::cout << "> " << command << '\n';
    all_answered = Run(command, params) && all_answered;
    std::cout.flush();  // whoever types the next line wants to see this reply first
    return !grevik::AnsiSameText(command, "BYE");
  }

  const Options& options_;
  GrevikClient client_;
};

struct Subcommand {
  std::string_view name;
  std::size_t min_args;
  std::size_t max_args;
};
constexpr Subcommand kSubcommands[] = {{"ping", 0, 0},    {"version", 0, 0}, {"connections", 0, 0},
                                       {"hello", 0, 1},   {"send", 1, 2},    {"session", 0, 0},
                                       {"commands", 0, 1}};

void CheckArguments(const Options& options) {
  for (const Subcommand& sub : kSubcommands) {
    if (sub.name != options.subcommand) continue;
    if (options.arguments.size() < sub.min_args || options.arguments.size() > sub.max_args) {
      throw UsageError{"wrong number of arguments for " + options.subcommand};
    }
    return;
  }
  throw UsageError{"unknown subcommand " + options.subcommand};
}

int RunSubcommand(const Options& options) {
  const std::string& sub = options.subcommand;
  const std::vector<std::string>& args = options.arguments;
  Session session(options);
  if (options.helo && !session.Hello(*options.helo)) return 1;
  bool ok = true;
  if (sub == "ping") {
    ok = session.Run("PING", "");
  } else if (sub == "version") {
    ok = session.Run("GETVERSION", "");
  } else if (sub == "connections") {
    ok = session.Connections();
  } else if (sub == "hello") {
    ok = session.Hello(args.empty() ? "" : args[0]);
  } else if (sub == "send") {
    ok = session.Run(args[0], args.size() > 1 ? args[1] : "");
  } else {
    ok = session.ReadCommands(std::cin);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = ParseOptions(argc, argv);
    if (options.subcommand == "help") {
      std::cout << kUsage;
      return 0;
    }
    if (options.subcommand == "--version") {
      std::cout << "grevikctl " << GREVIK_VERSION << '\n';
      return 0;
    }
    CheckArguments(options);
    if (options.subcommand == "commands") {
      PrintHelp(options.arguments.empty() ? "" : options.arguments[0]);
      return 0;
    }
    return RunSubcommand(options);
  } catch (const UsageError& error) {
    std::cerr << "grevikctl: " << error.message << "\nTry grevikctl --help.\n";
    return 2;
  } catch (const grevik::ClientError& error) {
    std::cerr << "grevikctl: " << error.what() << '\n';
    return 1;
  }
}
