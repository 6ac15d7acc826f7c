/*
 * Turns argv into an Options and holds the usage text. ParseOptions walks the leading options with
 * one index, takes the next word as the subcommand and leaves the rest as its arguments. A
 * settings file is read only after that walk, because --host and --port win over it wherever they
 * stand among the options. Mistakes, including numbers that std::stoi rejects, leave as
 * UsageError.
 */
#include "options.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "support/comma_text.h"
#include "support/settings.h"

// The default host and port stand here and in Options, and the subcommands here and in main's
// table; a change to one needs the same change in the other.
const char* const kUsage = R"(Usage: grevikctl [options] <subcommand> [arguments]

Talks to a Grevik server over its command protocol and prints each reply as a table.

Subcommands:
  ping                 PING
  version              GETVERSION: the server's version
  connections          CONNECT_LIST: one row per registered workstation
  hello [PARAMS]       HELO with PARAMS (VERSION=2.3 is added when missing)
  send CMD [PARAMS]    one command; prints every reply it gets. Unknown commands, unknown
                       keys and values the server cannot read as numbers are refused before
                       sending; "send --raw CMD [PARAMS]" sends anything and shows the replies
                       as the server wrote them
  session              reads commands from standard input, one "CMD PARAMS" a line, and
                       sends them on one connection (so locks stay held between lines);
                       blank lines and lines starting with # are skipped; BYE ends it;
                       "raw CMD PARAMS" is send --raw. In a terminal it prompts host:port>,
                       edits lines, keeps a history and completes command words and request
                       keys (Tab); "help [CMD]" lists them
  commands [CMD]       what each command takes and answers (no connection needed)

PARAMS is a parameter text such as "COMPUTE=X&USER=y&PROJECT=3&MODULE=5". RID and TIME are
added unless given. Lock references are shown as REF1 and REF2 (Int1 and Int2 for interval
locks), the names the web console uses.

Options:
  --host H         server address (default 127.0.0.1)
  --port P         command port (default 7799)
  --ini PATH       take host and port from [SERVER] TCPHost and TCPPort of a settings file
                   (default: the file named by GREVIK_INI; --host and --port still win)
  --plain          send plain command lines (default: enciphered with the command key)
  --key K          command key (default PELLARO)
  --helo PARAMS    register with HELO PARAMS first, on the same connection
  --timeout MS     how long to wait for a reply (default 5000)
  --charset NAME   the terminal's charset (default: the locale's, UTF-8 in the C locale);
                   the server's texts are Windows-1251 and are converted both ways
  -o, --output F   text (default) or json: one JSON object a line (UTF-8), one per reply,
                   one per workstation for connections; notes then go to standard error
  --help           this text
  --version        the version of grevikctl

Exit codes: 0 done, 1 connection error, missing reply, refused HELO or refused line,
2 bad command line.
)";

namespace {

// Accepts whole numbers from 0 to the largest int. std::stoi stops at the first character it
// cannot use, so used must equal the length: "77x9" gives 77 with 2 of 4 characters used and is
// refused. Empty and overflowing texts make it throw, and they end at the same message.
int ParseNumber(const std::string& what, const std::string& text) {
  try {
    std::size_t used = 0;
    int value = std::stoi(text, &used);
    if (used == text.size() && value >= 0) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{what + " needs a number, not \"" + text + "\""};
}

// The command listener's address as a local client reaches it: the first of its bindings, and
// the loopback address for "all addresses".
void ReadServerAddress(const std::string& path, bool host_given, bool port_given,
                       Options* options) {
  if (!std::filesystem::is_regular_file(path)) {
    throw UsageError{"settings file " + path + " not found"};
  }
  // Port and host are read separately, so with --port a file that lacks TCPPort is still good for
  // its host.
  if (!port_given) {
    const std::string port = grevik::ReadProfileString("SERVER", "TCPPort", "", path);
    if (port.empty()) {
      throw UsageError{path + " has no [SERVER] TCPPort: the server listens on a port of " +
                       "its own choosing; give --port"};
    }
    options->port = ParseNumber("[SERVER] TCPPort of " + path, port);
    // ParseNumber has already refused negative numbers and text; 0 and values above 65535 pass it
    // and are caught here.
    if (options->port == 0 || options->port > 65535) {
      throw UsageError{"[SERVER] TCPPort=" + port + " of " + path + " is no port"};
    }
  }
  if (!host_given) {
    std::vector<std::string> hosts =
        grevik::SplitCommaText(grevik::ReadProfileString("SERVER", "TCPHost", "", path));
    const std::string first = hosts.empty() ? "" : hosts.front();
    options->host = first.empty() || first == "0.0.0.0" ? "127.0.0.1"
                    : first == "::"                     ? "::1"
                                                        : first;
  }
}

}  // namespace

// Reads "--name value" and "--name=value"; everything from the subcommand on is its own.
Options ParseOptions(int argc, char** argv) {
  Options options;
  std::optional<std::string> ini;
  // These flags record that a value was given, not what it was: --port 7799 equals the default and
  // must still win over the settings file.
  bool host_given = false;
  bool port_given = false;
  int i = 1;
  // The first word without a leading dash ends the options. A lone "-" or an empty word ends them
  // too and becomes the subcommand.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    std::string name = argv[i];
    std::optional<std::string> value;
    // Cuts at the first equals sign only, so --helo=USER=anna gives the name --helo and the value
    // USER=anna.
    if (std::size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // Moves i on only when the value is a word of its own; the loop's own step then passes it.
    // Call it at most once for an option, since a second call could swallow the next word.
    auto take_value = [&]() -> std::string {
      if (value) return *value;
      if (++i >= argc) throw UsageError{name + " needs a value"};
      return argv[i];
    };
    // Returns at once, so the words behind it are not checked and no subcommand is needed.
    if (name == "--help" || name == "-h") {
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
      host_given = true;
    } else if (name == "--port") {
      options.port = ParseNumber(name, take_value());
      port_given = true;
    } else if (name == "--ini") {
      ini = take_value();
    } else if (name == "--key") {
      options.key = take_value();
    } else if (name == "--helo") {
      options.helo = take_value();
    } else if (name == "--timeout") {
      options.timeout = grevik::GrevikClient::Timeout(ParseNumber(name, take_value()));
    } else if (name == "--charset") {
      options.charset = take_value();
    } else if (name == "-o" || name == "--output") {
      const std::string format = take_value();
      if (format != "json" && format != "text") {
        throw UsageError{name + " takes text or json, not \"" + format + "\""};
      }
      options.json = format == "json";
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  if (i == argc) throw UsageError{"no subcommand given"};
  options.subcommand = argv[i++];
  // The environment counts only without --ini, and an empty variable is like an unset one.
  // "commands" needs no server, so a variable naming a missing file must not stop it.
  if (!ini && options.subcommand != "commands") {
    if (const char* env = std::getenv("GREVIK_INI"); env && *env) ini = env;
  }
  if (ini) ReadServerAddress(*ini, host_given, port_given, &options);
  // Recognised only directly after send: before the subcommand --raw is an unknown option, and
  // further on it is an ordinary argument.
  if (options.subcommand == "send" && i < argc && std::string_view(argv[i]) == "--raw") {
    options.raw = true;
    ++i;
  }
  options.arguments.assign(argv + i, argv + argc);
  return options;
}
