/*
 * Keeps one table describing the protocol's commands, and answers help and completion requests
 * from it. Lookup, help text and completion all read that same table, so a row added there shows
 * up in each of them without further changes. Words and key names are matched without regard to
 * case, but results carry the table's own spelling. CompleteLine is the entry for a partly typed
 * line: it decides whether a command word or a key is being typed, and uses the other functions
 * for the command part. The table is constant once built, so callers may hold on to what they are
 * given.
 */
#include "client/command_help.h"

#include "support/ansi.h"

namespace grevik {
namespace {

// Built on the first call and kept until the program ends, so the references, spans and pointers
// handed out below stay valid. A row holds the word, its keys with their types, what the command
// does and what it answers. The order of rows is the order in which help and completions list
// them.
const std::vector<CommandHelp>& Table() {
  // Short names that keep the rows below readable.
  constexpr KeyType T = KeyType::kText;
  constexpr KeyType I = KeyType::kInteger;
  constexpr KeyType N = KeyType::kNumber;
  static const std::vector<CommandHelp> table = {
      {"BYE", {}, "ends the connection; the workstation's locks and subscriptions go", "nothing"},
      {"PING", {}, "checks the connection", "STR PONG"},
      {"HELO",
       {{"VERSION", N},
        {"COMPUTE", T},
        {"OBJNAME", T},
        {"HOTEL", T},
        {"ModuleVersion", T},
        {"ModuleFileName", T},
        {"FileVersion", T},
        {"USER", T},
        {"PROJECT", I},
        {"MODULE", I},
        {"SHIFT", T}},
       "registers the workstation (VERSION must be 2.3)",
       "INT the client ID, or -1"},
      {"LOCK",
       {{"GroupScheduleID", I},
        {"RoomScheduleID", I},
        {"REF1", I},
        {"REF2", I},
        {"Schema", I},
        {"CanUpdate", I},
        {"ItemID", I},
        {"maxcount", I},
        {"SessionID", T},
        {"Session_ID", T},
        {"LifeTime", I},
        {"AutoDelete", I}},
       "locks a record",
       "INT the lock ID; refused: INT minus the holder's lock ID, then STR the holder"},
      {"UNLOCK",
       {{"ItemID", I},
        {"GroupScheduleID", I},
        {"RoomScheduleID", I},
        {"REF1", I},
        {"REF2", I},
        {"Schema", I},
        {"SessionID", T},
        {"Session_ID", T}},
       "releases record locks by ID or by keys",
       "nothing"},
      {"SUBSCRIBE",
       {{"ClientID", I}, {"Kind", I}, {"ParamStr", T}},
       "subscribes to changes of a kind",
       "INT the subscription ID, 0 without HELO"},
      {"UNSUBSCRIBE",
       {{"SubsribeID", I}},
       "drops a subscription and its waiting changes",
       "nothing"},
      {"CHANGE",
       {{"ClientID", I}, {"Kind", I}, {"ResID", I}, {"ClaimID", I}, {"ParamStr", T}},
       "publishes a change to the subscribers of its kind",
       "nothing"},
      {"ISCHANGE",
       {{"SubscribeID", I}},
       "takes the changes waiting for a subscription",
       "STR their ClaimIDs joined by \",\", empty when none"},
      {"SUBSCRIBE_ALL",
       {{"ClientID", I}, {"Kind", I}, {"ParamStr", T}},
       "subscribes to broadcasts of a kind",
       "INT the subscription ID, 0 without HELO"},
      {"UNSUBSCRIBE_ALL", {{"SubsribeID", I}}, "drops a broadcast subscription", "nothing"},
      {"CHANGE_ALL",
       {{"ClientID", I}, {"Kind", I}, {"ID1", I}, {"ID2", I}, {"ParamStr", T}},
       "broadcasts a change to the other subscribers of its kind",
       "nothing"},
      {"ISCHANGE_ALL",
       {{"SubscribeID", I}},
       "takes the broadcasts waiting for a subscription",
       "STR with the lists ID1, ID2 and PARAMSTR, empty when none"},
      {"CONNECT_LIST", {}, "lists the registered workstations", "STR with the list CONNECTIONS"},
      {"LOCK2",
       {{"Int1", I}, {"Int2", I}, {"Date1", N}, {"Date2", N}, {"Schema", I}, {"ParamStr", T}},
       "locks an object over a date interval (dates as day numbers)",
       "INT the lock ID; refused: INT minus the conflicting lock's ID, then STR the holder"},
      {"UNLOCK2", {{"ItemID", I}}, "releases an interval lock", "nothing"},
      {"UPDLOCK2",
       {{"ItemID", I}, {"Date1", N}, {"Date2", N}},
       "moves an interval lock to other dates",
       "INT the lock ID; refused: INT minus ItemID, then STR the holder"},
      {"LOCK_LIST",
       {{"SCHEMA", I}},
       "lists the record locks of a schema",
       "STR with the list LOCKS, newest first"},
      {"LOCK2_LIST",
       {{"SCHEMA", I}},
       "lists the interval locks of a schema",
       "STR with the list LOCKS, newest first"},
      {"HELO_UPD",
       {{"CLIENTID", I}, {"USER", T}, {"SHIFT", T}},
       "changes the user of a registration",
       "INT the CLIENTID given"},
      {"KEEP_ALIVE", {}, "proves the workstation is alive", "STR I am alive!"},
      {"GETVERSION", {}, "asks the server's version", "STR with version and isTavrin"},
  };
  return table;
}

// An empty prefix matches every text, which is how completion with nothing typed yet offers the
// full list.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AnsiSameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// A view of the table, not a copy.
std::span<const CommandHelp> CommandHelps() {
  return Table();
}

// Compares the whole word, so "lock" finds LOCK and not LOCK2. Returns null for an unknown word,
// which callers have to check.
const CommandHelp* FindCommandHelp(std::string_view word) {
  for (const CommandHelp& help : Table()) {
    if (AnsiSameText(help.word, word)) return &help;
  }
  return nullptr;
}

// Builds three lines, each ended by a line break. For PING they are "PING: checks the connection",
// "  keys:    (none)" and "  answers: STR PONG".
std::string CommandHelpText(const CommandHelp& help) {
  std::string text = std::string(help.word) + ": " + std::string(help.summary) + "\n  keys:    ";
  if (help.keys.empty()) text += "(none)";
  for (size_t i = 0; i < help.keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += help.keys[i].name;
  }
  text += "\n  answers: " + std::string(help.answer) + "\n";
  return text;
}

// Returns whole words in table order: "lock" gives LOCK, LOCK2, LOCK_LIST and LOCK2_LIST. The
// result is empty when nothing matches.
std::vector<std::string> CompleteCommand(std::string_view prefix) {
  std::vector<std::string> words;
  for (const CommandHelp& help : Table()) {
    if (StartsWithNoCase(help.word, prefix)) words.emplace_back(help.word);
  }
  return words;
}

// Returns candidates for the last piece of the line only, not whole lines, so the caller has to
// put the chosen one in place of that piece. For "LOCK REF1=5&re" the result is "REF1=" and
// "REF2="; keys already used in the line are offered again.
std::vector<std::string> CompleteLine(std::string_view line) {
  size_t space = line.find(' ');
  // Without a space the command word itself is still being typed.
  if (space == std::string_view::npos) return CompleteCommand(line);
  std::string_view word = line.substr(0, space);
  // "help LOCK": the command after help.
  if (AnsiSameText(word, "help")) return CompleteCommand(line.substr(5));
  const CommandHelp* help = FindCommandHelp(word);
  // The keys of an unknown command are not known, so there is nothing to offer.
  if (!help) return {};
  std::string_view params = line.substr(space + 1);
  // Only the text after the last "&" is being completed. Without an "&" it is everything after the
  // space, so "LOCK " with nothing behind it offers all keys of LOCK.
  size_t amp = params.rfind('&');
  std::string_view typed = amp == std::string_view::npos ? params : params.substr(amp + 1);
  // An "=" means the key is finished and its value is being typed, and the table has no values to
  // suggest.
  if (typed.find('=') != std::string_view::npos) return {};
  std::vector<std::string> keys;
  for (const KeyHelp& key : help->keys) {
    // The "=" is added so that typing can go straight on with the value.
    if (StartsWithNoCase(key.name, typed)) keys.push_back(std::string(key.name) + "=");
  }
  return keys;
}

}  // namespace grevik
