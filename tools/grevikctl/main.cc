// grevikctl: talks to a Grevik server over its command protocol and prints the replies as
// tables or JSON lines. Exit codes: 0 done, 1 connection or reply failure, 2 bad command line.
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/command_help.h"
#include "client/grevik_client.h"
#include "client/request_check.h"
#include "options.h"
#include "output.h"
#include "session.h"
#include "terminal_charset.h"

namespace {

// The argument counts include both bounds: with 1 and 2, send passes with a command alone or with
// parameters, and is refused with nothing or with three words.
struct Subcommand {
  std::string_view name;
  std::size_t min_args;
  std::size_t max_args;
};
constexpr Subcommand kSubcommands[] = {{"ping", 0, 0},    {"version", 0, 0}, {"connections", 0, 0},
                                       {"hello", 0, 1},   {"send", 1, 2},    {"session", 0, 0},
                                       {"commands", 0, 1}};

// Runs before the charset is opened and before any connection, so a wrong count or name ends with
// exit code 2 and nothing sent. "help" and "--version" are not in the table; main must answer them
// before calling this.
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

// Arguments are typed in the terminal's charset; the server reads Windows-1251.
std::string WireArgument(const TerminalCharset& charset, const std::string& typed) {
  try {
    return charset.ToWire(typed);
  } catch (const std::invalid_argument& error) {
    throw UsageError{error.what()};
  }
}

// Takes its own copy of the options because the arguments and the HELO text are rewritten in the
// server's charset. Session keeps a reference to that copy, so it has to live as long as the
// session does.
int RunSubcommand(Options options, const TerminalCharset& charset) {
  for (std::string& argument : options.arguments) argument = WireArgument(charset, argument);
  if (options.helo) options.helo = WireArgument(charset, *options.helo);
  const std::string& sub = options.subcommand;
  const std::vector<std::string>& args = options.arguments;
  // A command the server does not know is a mistake of the command line, told before
  // connecting.
  if (sub == "send" && !options.raw) {
    std::string mistake = grevik::RequestMistake(args[0], args.size() > 1 ? args[1] : "");
    if (!mistake.empty()) {
      throw UsageError{charset.ToTerminal(mistake) + " (not sent; send --raw sends it as it is)"};
    }
  }
  Output output(options.json, charset);
  Session session(options, output);
  // Registration goes first on the same connection; when it is refused, the subcommand is not sent
  // at all.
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
    ok = session.Run(args[0], args.size() > 1 ? args[1] : "", options.raw);
  } else {
    // Only "session" can get here: CheckArguments let no unknown name through, and main has
    // already answered "commands".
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
    // An unknown charset is reported as std::invalid_argument, which main does not catch. Turning
    // it into a UsageError gives the usual message and exit code 2.
    TerminalCharset charset = [&] {
      try {
        return TerminalCharset(options.charset);
      } catch (const std::invalid_argument& error) {
        throw UsageError{std::string("--charset: ") + error.what()};
      }
    }();
    return RunSubcommand(std::move(options), charset);
  } catch (const UsageError& error) {
    std::cerr << "grevikctl: " << error.message << "\nTry grevikctl --help.\n";
    return 2;
  } catch (const grevik::ClientError& error) {
    std::cerr << "grevikctl: " << error.what() << '\n';
    return 1;
  }
}
