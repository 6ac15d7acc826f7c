/*
 * Checks a request against the command table and stops at the first mistake, returning text for a
 * person; an empty string means nothing was found. RequestMistake walks the raw pairs, decodes
 * each key and looks it up in the command's help entry, which also gives the type its value is
 * tested against. RefusalReason works after the fact, from the request that was refused.
 */
#include "client/request_check.h"

#include "client/command_help.h"
#include "support/ansi.h"
#include "support/param_text.h"

namespace grevik {
namespace {

const KeyHelp* FindKey(const CommandHelp& help, std::string_view key) {
  for (const KeyHelp& known : help.keys) {
    if (AnsiSameText(known.name, key)) return &known;
  }
  return nullptr;
}

// "" when the server reads value as the key's type.
std::string ValueMistake(const KeyHelp& key, const std::string& value) {
  int32_t integer = 0;
  double number = 0;
  switch (key.type) {
    case KeyType::kInteger:
      if (ReadInteger(value, &integer)) return "";
      return std::string(key.name) + "=" + value + " is not a whole number";
    case KeyType::kNumber:
      if (ReadFloat(value, &number)) return "";
      return std::string(key.name) + "=" + value + " is not a number";
    case KeyType::kText:
      break;
  }
  return "";
}

}  // namespace

std::string RequestMistake(std::string_view command, std::string_view params) {
  const CommandHelp* help = FindCommandHelp(command);
  if (!help) return "unknown command " + std::string(command) + "; \"help\" lists the commands";
  const std::string prefix = std::string(help->word) + ": ";
  for (std::string_view rest = params; !rest.empty();) {
    const std::size_t amp = rest.find('&');
    const std::string_view segment = rest.substr(0, amp);
    // npos + 1 would wrap to 0 and start over without end, so the last segment empties rest
    // explicitly.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // A leading or doubled "&" gives an empty segment, which does not count as a mistake.
    if (segment.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::size_t equals = segment.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      return prefix + "\"" + std::string(segment) + "\" is no KEY=VALUE pair";
    }
    const std::string key = ParamDecode(segment.substr(0, equals));
    // The help entries leave these two out, so the lookup below would report them as unknown keys.
    if (AnsiSameText(key, "RID") || AnsiSameText(key, "TIME")) continue;
    const KeyHelp* known = FindKey(*help, key);
    if (!known)
      return prefix + "no key " + key + "; \"help " + std::string(help->word) + "\" lists its keys";
    // The server reads the first pair of a key; so does this.
    if (std::string mistake = ValueMistake(*known, GetStr(params, key)); !mistake.empty()) {
      return prefix + mistake + ", so the server would take its default";
    }
  }
  return "";
}

std::string RefusalReason(std::string_view command, std::string_view request) {
  // The caller must already know of the refusal: VERSION is quoted below, not compared.
  if (!AnsiSameText(command, "HELO")) return "";
  if (!HasKey(request, "VERSION")) {
    return "HELO refused: VERSION is missing; the server registers only VERSION=2.3";
  }
  return "HELO refused: VERSION=" + GetStr(request, "VERSION") +
         " is not 2.3, the only protocol version the server registers";
}

}  // namespace grevik
