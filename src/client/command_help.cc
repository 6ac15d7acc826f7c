#include "client/command_help.h"

#include "support/ansi.h"

namespace grevik {
namespace {

const std::vector<CommandHelp>& Table() {
  static const std::vector<CommandHelp> table = {
      {"BYE", {}, "ends the connection; the workstation's locks and subscriptions go", "nothing"},
      {"PING", {}, "checks the connection", "STR PONG"},
      {"HELO",
       {"VERSION", "COMPUTE", "OBJNAME", "HOTEL", "ModuleVersion", "ModuleFileName", "FileVersion",
        "USER", "PROJECT", "MODULE", "SHIFT"},
       "registers the workstation (VERSION must be 2.3)",
       "INT the client ID, or -1"},
      {"LOCK",
       {"GroupScheduleID", "RoomScheduleID", "REF1", "REF2", "Schema", "CanUpdate", "ItemID",
        "maxcount", "SessionID", "Session_ID", "LifeTime", "AutoDelete"},
       "locks a record",
       "INT the lock ID; refused: INT minus the holder's lock ID, then STR the holder"},
      {"UNLOCK",
       {"ItemID", "GroupScheduleID", "RoomScheduleID", "REF1", "REF2", "Schema", "SessionID",
        "Session_ID"},
       "releases record locks by ID or by keys",
       "nothing"},
      {"SUBSCRIBE",
       {"ClientID", "Kind", "ParamStr"},
       "subscribes to changes of a kind",
       "INT the subscription ID, 0 without HELO"},
      {"UNSUBSCRIBE", {"SubsribeID"}, "drops a subscription and its waiting changes", "nothing"},
      {"CHANGE",
       {"ClientID", "Kind", "ResID", "ClaimID", "ParamStr"},
       "publishes a change to the subscribers of its kind",
       "nothing"},
      {"ISCHANGE",
       {"SubscribeID"},
       "takes the changes waiting for a subscription",
       "STR their ClaimIDs joined by \",\", empty when none"},
      {"SUBSCRIBE_ALL",
       {"ClientID", "Kind", "ParamStr"},
       "subscribes to broadcasts of a kind",
       "INT the subscription ID, 0 without HELO"},
      {"UNSUBSCRIBE_ALL", {"SubsribeID"}, "drops a broadcast subscription", "nothing"},
      {"CHANGE_ALL",
       {"ClientID", "Kind", "ID1", "ID2", "ParamStr"},
       "broadcasts a change to the other subscribers of its kind",
       "nothing"},
      {"ISCHANGE_ALL",
       {"SubscribeID"},
       "takes the broadcasts waiting for a subscription",
       "STR with the lists ID1, ID2 and PARAMSTR, empty when none"},
      {"CONNECT_LIST", {}, "lists the registered workstations", "STR with the list CONNECTIONS"},
      {"LOCK2",
       {"Int1", "Int2", "Date1", "Date2", "Schema", "ParamStr"},
       "locks an object over a date interval (dates as day numbers)",
       "INT the lock ID; refused: INT minus the conflicting lock's ID, then STR the holder"},
      {"UNLOCK2", {"ItemID"}, "releases an interval lock", "nothing"},
      {"UPDLOCK2",
       {"ItemID", "Date1", "Date2"},
       "moves an interval lock to other dates",
       "INT the lock ID; refused: INT minus ItemID, then STR the holder"},
      {"LOCK_LIST",
       {"SCHEMA"},
       "lists the record locks of a schema",
       "STR with the list LOCKS, newest first"},
      {"LOCK2_LIST",
       {"SCHEMA"},
       "lists the interval locks of a schema",
       "STR with the list LOCKS, newest first"},
      {"HELO_UPD",
       {"CLIENTID", "USER", "SHIFT"},
       "changes the user of a registration",
       "INT the CLIENTID given"},
      {"KEEP_ALIVE", {}, "proves the workstation is alive", "STR I am alive!"},
      {"GETVERSION", {}, "asks the server's version", "STR with version and isTavrin"},
  };
  return table;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AnsiSameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::span<const CommandHelp> CommandHelps() {
  return Table();
}

const CommandHelp* FindCommandHelp(std::string_view word) {
  for (const CommandHelp& help : Table()) {
    if (AnsiSameText(help.word, word)) return &help;
  }
  return nullptr;
}

std::string CommandHelpText(const CommandHelp& help) {
  std::string text = std::string(help.word) + ": " + std::string(help.summary) + "\n  keys:    ";
  if (help.keys.empty()) text += "(none)";
  for (size_t i = 0; i < help.keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += help.keys[i];
  }
  text += "\n  answers: " + std::string(help.answer) + "\n";
  return text;
}

std::vector<std::string> CompleteCommand(std::string_view prefix) {
  std::vector<std::string> words;
  for (const CommandHelp& help : Table()) {
    if (StartsWithNoCase(help.word, prefix)) words.emplace_back(help.word);
  }
  return words;
}

std::vector<std::string> CompleteLine(std::string_view line) {
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return CompleteCommand(line);
  std::string_view word = line.substr(0, space);
  // "help LOCK": the command after help.
  if (AnsiSameText(word, "help")) return CompleteCommand(line.substr(5));
  const CommandHelp* help = FindCommandHelp(word);
  if (!help) return {};
  std::string_view params = line.substr(space + 1);
  size_t amp = params.rfind('&');
  std::string_view typed = amp == std::string_view::npos ? params : params.substr(amp + 1);
  if (typed.find('=') != std::string_view::npos) return {};
  std::vector<std::string> keys;
  for (std::string_view key : help->keys) {
    if (StartsWithNoCase(key, typed)) keys.push_back(std::string(key) + "=");
  }
  return keys;
}

}  // namespace grevik
