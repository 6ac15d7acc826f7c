/*
 * Holds the known settings as one table built on first use and answers lookups in it by linear
 * scan. A caller finds the section first and hands it to the key lookup, so one key name may stand
 * in several sections, each with its own kind and default. The results are pointers to the stored
 * entries, not copies, and the table is never destroyed, so pointers into it stay valid until the
 * process ends.
 */
#include "support/settings_keys.h"

#include "support/ini_parse.h"

namespace grevik {

namespace {

using K = SettingKind;

// These two texts are shared by the address and the port key of a listener, since either value
// alone can keep it from opening.
constexpr std::string_view kNoCommandListener = "the command listener cannot open";
constexpr std::string_view kNoHttpListener = "the HTTP listener cannot open";

}  // namespace

// The static is initialised once even when several threads call at the same time. It is allocated
// and never deleted, so that code running while the process shuts down can still read it.
const std::vector<KnownSection>& KnownSettings() {
  // Entries are positional: key, kind, default and, where a readable value can still be unusable,
  // its consequence. Defaults are texts even for numbers, as in "15000". A list section gives
  // empty braces for its keys so that the kind of its values can follow; ResponseHeaders takes
  // texts that way and PellaroWhiteList integers.
  static const auto* sections = new std::vector<KnownSection>{
      {"SERVER",
       "at start",
       {{"TCPHost", K::kAddressList, "", kNoCommandListener},
        {"TCPPort", K::kPort, "0", kNoCommandListener},
        {"KeepAliveTimeOut", K::kInteger, "0"},
        {"CheckForGracefulDisconnect", K::kInteger, "0"},
        {"CommandKey", K::kSecret, "PELLARO"},
        {"MaxQueuedOutputMB", K::kInteger, "128"}}},
      {"general",
       "at every use",
       {{"ConnectListFile", K::kText, "ConnectList.txt"},
        {"DepartedChangeHours", K::kInteger, "24"},
        {"DepartedChangeCount", K::kInteger, "100000"},
        {"QueuedChangeCount", K::kInteger, "100000"},
        {"QueuedChangeMB", K::kInteger, "32"},
        {"MutexName", K::kNoEffect, ""}}},
      {"LOG",
       "at start",
       {{"name", K::kText, "LOG/<program name>.log"},
        {"LEVEL", K::kInteger, "10"},
        {"DEBUGLEVEL", K::kInteger, "10"},
        {"STAMP", K::kInteger, "1"},
        {"STAMPKIND", K::kInteger, "304"},
        {"AUTOFLUSH", K::kInteger, "0"},
        {"APPEND", K::kInteger, "1"},
        {"DIRECTWRITE", K::kInteger, "0"},
        {"TRYANOTHERNAME", K::kInteger, "1"},
        {"BYMONTHES", K::kInteger, "1"},
        {"BYDAYS", K::kInteger, "1"},
        {"BYHOURS", K::kInteger, "1"},
        {"KeepDays", K::kInteger, "0"},
        {"KeepMB", K::kInteger, "0"}}},
      {"AlwaysNeedKeepAlive", "every maintenance cycle", {}, K::kInteger},
      {"PellaroWhiteList", "before every command", {}, K::kInteger},
      {"PellaroBlackList", "before every command", {}, K::kInteger},
      {"HTTPServer",
       "at start",
       {{"ListenQueue", K::kInteger, "15"},
        {"KeepAlive", K::kInteger, "0"},
        {"TerminateWaitTime", K::kInteger, "5000"},
        {"BindingIp", K::kAddress, "0.0.0.0", kNoHttpListener},
        {"BindingPort", K::kPort, "7711", kNoHttpListener},
        {"Api", K::kInteger, "1"},
        {"IdleTimeout", K::kInteger, "15000"},
        {"HeaderTimeout", K::kInteger, "10000"},
        {"BodyTimeout", K::kInteger, "30000"},
        {"SendTimeout", K::kInteger, "30000"},
        {"MaxBodyKB", K::kInteger, "1024"},
        {"MaxHeldMB", K::kInteger, "64"},
        {"MaxConnections", K::kInteger, "256"}}},
      {"ResponseHeaders", "at every HTTP reply", {}, K::kText},
      {"appservice",
       "by -INSTALL, -UNINSTALL, -START, -STOP and the start mode",
       {{"ServiceName", K::kUnitName, "GrevikService", "the service switches refuse it"},
        {"DisplayName", K::kText, "GrevikService"},
        {"Description", K::kText, ""},
        {"StartAfterInstall", K::kInteger, "0"}}},
      {"appservice.Dependencies", "by -INSTALL", {}, K::kUnitName},
      {"Localization", "at start", {{"CurrentLanguage", K::kText, "default"}}},
  };
  return *sections;
}

// The first match wins, and "log" finds "LOG". The result is nullptr for an unknown name, so test
// it before passing the section on to FindKnownKey.
const KnownSection* FindKnownSection(std::string_view name) {
  for (const KnownSection& section : KnownSettings()) {
    if (SameIniName(section.name, name)) return &section;
  }
  return nullptr;
}

// The pointer leads into the section passed in, so a copied section must outlive it. A list
// section has no keys and yields nullptr for every name; its lines are judged by entry_kind, not
// as unknown keys.
const KnownKey* FindKnownKey(const KnownSection& section, std::string_view key) {
  for (const KnownKey& known : section.keys) {
    if (SameIniName(known.key, key)) return &known;
  }
  return nullptr;
}

}  // namespace grevik
