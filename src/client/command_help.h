// What each command of the protocol takes and answers, for interactive tools: the request keys
// as the protocol spells them and one line about the reply.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace grevik {

// How the server reads a request key; a value it cannot read silently becomes the default.
enum class KeyType { kText, kInteger, kNumber };

struct KeyHelp {
  std::string_view name;
  KeyType type;
};

struct CommandHelp {
  std::string_view word;
  std::vector<KeyHelp> keys;  // request keys, without RID and TIME
  std::string_view summary;
  std::string_view answer;
};

// Every command, in the server's matching order.
std::span<const CommandHelp> CommandHelps();

// The command with that word (ASCII case ignored); null when none.
const CommandHelp* FindCommandHelp(std::string_view word);

// "LOCK: takes a record lock ..." with its keys and answer, several lines.
std::string CommandHelpText(const CommandHelp& help);

// Command words that begin with prefix (ASCII case ignored).
std::vector<std::string> CompleteCommand(std::string_view prefix);

// Completions of the word being typed at the end of line: a command word when it is the first
// word, otherwise "KEY=" for the request keys of the line's command that begin the text after
// the last "&" (or the space after the command). Each completion is the whole word.
std::vector<std::string> CompleteLine(std::string_view line);

}  // namespace grevik
