// Every section and key of the settings file that the server reads, with the default it
// applies and when it reads it: what "grevik --check" lists and the start-up warnings test
// values against. The defaults here must match the readers'; a new key is added here too.
#pragma once

#include <string_view>
#include <vector>

namespace grevik {

enum class SettingKind {
  kText,
  kInteger,
  kPort,         // an integer from 0 to 65535
  kAddress,      // one IPv4 or IPv6 address; empty: all local addresses
  kAddressList,  // a comma list of addresses; empty: all local addresses
  kUnitName,     // a name usable as a systemd unit's
  kNoEffect,     // read, but without effect
  kSecret,       // a text that is never shown
};

struct KnownKey {
  std::string_view key;
  SettingKind kind;
  std::string_view def;
  // What a value that reads but cannot serve leads to; a value that does not read as a
  // number always yields the default.
  std::string_view if_unusable = {};
};

struct KnownSection {
  std::string_view name;
  // When the server reads it: "at start" sections need a restart after an edit.
  std::string_view read_when;
  // The keys it knows; empty when every line is an entry of its own (a list).
  std::vector<KnownKey> keys;
  // The kind of every value of a list section.
  SettingKind entry_kind = SettingKind::kText;
};

// In the sample file's order.
const std::vector<KnownSection>& KnownSettings();

// nullptr when the section or key is not known (names compared without ASCII case).
const KnownSection* FindKnownSection(std::string_view name);
const KnownKey* FindKnownKey(const KnownSection& section, std::string_view key);

}  // namespace grevik
