#include "server/settings_check.h"

#include <boost/asio/ip/address.hpp>
#include <memory>

#include "platform/files.h"
#include "platform/regular_file.h"
#include "protocol/access_lists.h"
#include "server/bind_probe.h"
#include "service/service_settings.h"
#include "support/ansi.h"
#include "support/comma_text.h"
#include "support/ini_cache.h"
#include "support/ini_parse.h"
#include "support/safe_format.h"
#include "support/settings.h"
#include "support/settings_keys.h"

namespace grevik {

namespace {

using boost::asio::ip::tcp;

constexpr char kServerSection[] = "SERVER";

// One settings file as a start reads it: its readings, or why there are none.
struct Source {
  std::string file;
  std::shared_ptr<const ParsedIni> ini;
  // Used where ini is null; code that needs to know whether the file was read tests ini, not this
  // text.
  std::string fault;
};

Source ReadSource(const std::string& file) {
  // Not even this reading parses the lists: they are checked line by line below.
  LeaveAccessListsOutOfSettingsCache();
  Source source{file, nullptr, {}};
  source.ini = ParsedIniFile(file, &source.fault);
  return source;
}

bool IsServerSection(std::string_view name) {
  return SameIniName(name, kServerSection);
}

// The value a reader finds: the profile reading wins; [SERVER] is read by it alone.
const std::string* FindSetting(const Source& source, std::string_view section,
                               std::string_view key) {
  // Null means that the key is absent, which differs from a present key with an empty value: the
  // latter is checked, listed as coming from the file, and keeps the default from applying in
  // Reading::Value.
  if (!source.ini) return nullptr;
  if (const std::string* value = FindValue(source.ini->profile, section, key)) return value;
  return IsServerSection(section) ? nullptr : FindValue(source.ini->whole_file, section, key);
}

std::string AddressFault(const std::string& text) {
  boost::system::error_code error;
  // The overload with an error code reports bad text instead of throwing. It parses IPv4 and IPv6
  // literals and looks up no names, so "localhost" is a fault.
  boost::asio::ip::make_address(text, error);
  return error ? "\"" + text + "\" is not an IP address" : std::string();
}

// Also a marker: AddValueWarnings compares the fault with this text to choose the outcome it
// reports, so another fault must not use the same words.
constexpr char kNotANumber[] = "not a number";

// Why the value cannot serve as a value of that kind; empty when it can.
std::string ValueFault(SettingKind kind, const std::string& value) {
  int number = 0;
  switch (kind) {
    case SettingKind::kInteger:
      return ParseIniInteger(value, &number) ? "" : kNotANumber;
    case SettingKind::kPort:
      if (!ParseIniInteger(value, &number)) return kNotANumber;
      // Port 0 passes as a value, although AddBusyPorts probes nothing for it; 70000 parses as a
      // number but is refused here.
      return number < 0 || number > 65535 ? "not a port (0 to 65535)" : "";
    case SettingKind::kAddress:
      return value.empty() ? "" : AddressFault(value);
    case SettingKind::kAddressList:
      for (const std::string& item : SplitCommaText(value)) {
        if (std::string fault = item.empty() ? "" : AddressFault(item); !fault.empty()) {
          return fault;
        }
      }
      return {};
    case SettingKind::kUnitName:
      if (value.empty()) return {};
      if (std::string fault = UnitNameFault(value); !fault.empty()) return fault;
      return value.find_first_of(" \t") == std::string::npos ? "" : "the name contains a blank";
    // Kinds without a case have no format to check, so a new kind that needs one must get its own
    // case or its values pass unnoticed.
    default:
      return {};
  }
}

// Calls entry(name, value) for each line of a list section as ReadIniSection gives them (the
// profile reading, else the whole-file one), read line by line and kept nowhere: the settings
// cache leaves out the access lists, which may be very long.
template <typename Entry>
void ForEachEntry(const Source& source, std::string_view section, Entry entry) {
  if (!source.ini) return;
  for (bool profile_rules : {true, false}) {
    IniSectionScan scan(section, profile_rules);
    std::string_view key;
    std::string value;
    bool any = false;
    ForEachFileLine(source.file, [&](std::string_view line) {
      if (!scan.Entry(line, &key, &value)) return;
      any = true;
      entry(key, value);
    });
    if (any) break;
  }
}

// Both files, read once for the whole check.
class Reading {
 public:
  // Equal names give two copies of one Source that share the parsed file, so it is not parsed
  // twice. The names are compared as text: two spellings of one path count as two files.
  explicit Reading(const SettingsFiles& files)
      : server_(ReadSource(files.server)),
        others_(files.others == files.server ? server_ : ReadSource(files.others)) {}

  const Source& SourceOf(std::string_view section) const {
    return IsServerSection(section) ? server_ : others_;
  }
  const Source& server() const { return server_; }
  const Source& others() const { return others_; }
  bool OneFile() const { return server_.file == others_.file; }

  // The default stands in for an absent key alone. With "BindingIp=" in the file the result is
  // empty, not the default passed in.
  std::string Value(std::string_view section, std::string_view key, std::string def) const {
    const std::string* value = FindSetting(SourceOf(section), section, key);
    return value ? *value : def;
  }

 private:
  // Must stay declared before others_: members are initialised in declaration order, and others_
  // may be copied from this one.
  Source server_;
  Source others_;
};

void AddFileWarnings(const Reading& reading, std::vector<std::string>* warnings) {
  const Source& server = reading.server();
  // A name without a slash is taken to mean that the search found no file, so the places searched
  // are named instead of a path and its fault.
  if (!server.ini && server.file.find('/') == std::string::npos) {
    warnings->push_back(
        "No grevik.ini in the program folder, $ini or /etc/: [SERVER] takes its defaults");
  } else if (!server.ini) {
    warnings->push_back(SafeFormat("%s: %s; %s takes its defaults", server.file, server.fault,
                                   reading.OneFile() ? "every section" : "[SERVER]"));
  }
  const Source& others = reading.others();
  // With one file the block above has already reported it, so a second line would repeat the same
  // fault.
  if (!others.ini && !reading.OneFile()) {
    warnings->push_back(SafeFormat("%s: %s; every section but [SERVER] takes its defaults",
                                   others.file, others.fault));
  }
}

void AddValueWarnings(const Reading& reading, std::vector<std::string>* warnings) {
  for (const KnownSection& section : KnownSettings()) {
    const Source& source = reading.SourceOf(section.name);
    if (!source.ini) continue;
    for (const KnownKey& key : section.keys) {
      const std::string* value = FindSetting(source, section.name, key.key);
      if (!value) continue;
      const std::string fault = ValueFault(key.kind, *value);
      if (fault.empty()) continue;
      const std::string outcome = fault != kNotANumber && !key.if_unusable.empty()
                                      ? std::string(key.if_unusable)
                                  : key.def.empty() ? "an empty value applies"
                                                    : SafeFormat("%s applies", key.def);
      warnings->push_back(SafeFormat("%s: [%s] %s=%s: %s; %s", source.file, section.name, key.key,
                                     *value, fault, outcome));
    }
    if (!section.keys.empty()) continue;
    ForEachEntry(source, section.name, [&](std::string_view name, const std::string& value) {
      if (std::string fault = ValueFault(section.entry_kind, value); !fault.empty()) {
        warnings->push_back(SafeFormat("%s: [%s] %s=%s: %s; the line is left out", source.file,
                                       section.name, std::string(name), value, fault));
      }
    });
  }
}

std::string SectionListing(const Reading& reading, const KnownSection& section) {
  const Source& source = reading.SourceOf(section.name);
  std::string text = SafeFormat("[%s] read %s\n", section.name, section.read_when);
  for (const KnownKey& key : section.keys) {
    const std::string* value = FindSetting(source, section.name, key.key);
    if (key.kind == SettingKind::kNoEffect) {
      if (value) text += SafeFormat("%s=%s  (file, no effect)\n", key.key, *value);
    } else if (key.kind == SettingKind::kSecret) {
      text += SafeFormat("%s=(not shown)  (%s)\n", key.key, value ? "file" : "default");
    } else {
      text += value ? SafeFormat("%s=%s  (file)\n", key.key, *value)
                    : SafeFormat("%s=%s  (default)\n", key.key, key.def);
    }
  }
  if (!section.keys.empty()) return text;
  bool any = false;
  ForEachEntry(source, section.name, [&](std::string_view name, const std::string& value) {
    any = true;
    text += SafeFormat("%s=%s  (file)\n", std::string(name), value);
  });
  if (!any) text += "; no lines\n";
  return text;
}

// Which sections a start reads from a file.
enum class ReadHere { kEverySection, kServerOnly, kAllButServer };

bool IsReadHere(ReadHere read_here, std::string_view section) {
  // The second part compares two truth values: for kAllButServer the left side is false, so
  // [SERVER] gives false == true and is refused, while another section gives false == false and is
  // accepted.
  return read_here == ReadHere::kEverySection ||
         (read_here == ReadHere::kServerOnly) == IsServerSection(section);
}

// Sections and keys the server does not read: typos, most likely.
void AddUnknownNames(const Source& source, ReadHere read_here, std::vector<std::string>* problems) {
  if (!source.ini) return;
  for (const IniSection& section : source.ini->profile) {
    const KnownSection* known = FindKnownSection(section.name);
    // Tested before the question of which file it belongs to, so a misspelt section gets one line,
    // and its keys are not reported on top of it.
    if (!known) {
      problems->push_back(
          SafeFormat("%s: [%s]: unknown section (a typo?)", source.file, section.name));
      continue;
    }
    if (!IsReadHere(read_here, section.name)) {
      problems->push_back(
          SafeFormat("%s: [%s] is not read from this file", source.file, section.name));
      continue;
    }
    // Names in a list section are free, so none of them can be unknown.
    if (known->keys.empty()) continue;
    for (const IniEntry& entry : section.entries) {
      if (!FindKnownKey(*known, entry.key)) {
        problems->push_back(
            SafeFormat("%s: [%s] %s: unknown key (a typo?)", source.file, section.name, entry.key));
      }
    }
  }
}

void AddMissingFiles(const Reading& reading, const std::string& program_folder,
                     std::vector<std::string>* problems) {
  const std::string wwwroot = program_folder + "wwwroot";
  if (!DirectoryExists(wwwroot)) {
    problems->push_back(wwwroot + " is missing: HTTP serves no files");
  }
  const std::string language = Trim(reading.Value("Localization", "CurrentLanguage", ""));
  // Neither value names a language file. Otherwise " de " is trimmed and looked up as lng/de.lng
  // in the program folder.
  if (language.empty() || language == "default") return;
  const std::string file = program_folder + "lng/" + language + ".lng";
  if (!FileExists(file)) {
    problems->push_back(file + " is missing: the window shows its built-in texts");
  }
}

// A port the listeners will ask for that something else holds already.
void AddBusyPorts(const Reading& reading, std::vector<std::string>* problems) {
  int port = 0;
  // Without a TCPPort the default "0" skips the probe. The range is tested before the casts below,
  // which would otherwise cut a larger number down to another port.
  if (ParseIniInteger(reading.Value(kServerSection, "TCPPort", "0"), &port) && port > 0 &&
      port <= 65535) {
    std::vector<tcp::endpoint> endpoints;
    for (const std::string& host : SplitCommaText(reading.Value(kServerSection, "TCPHost", ""))) {
      boost::system::error_code error;
      auto address = boost::asio::ip::make_address(host.empty() ? "0.0.0.0" : host, error);
      if (!error) endpoints.emplace_back(address, static_cast<unsigned short>(port));
    }
    if (endpoints.empty()) endpoints.emplace_back(tcp::v4(), static_cast<unsigned short>(port));
    if (std::string fault = FirstBindFault(endpoints); !fault.empty()) {
      problems->push_back("Command listener: " + fault);
    }
  }
  boost::system::error_code error;
  auto address =
      boost::asio::ip::make_address(reading.Value("HTTPServer", "BindingIp", "0.0.0.0"), error);
  if (!error && ParseIniInteger(reading.Value("HTTPServer", "BindingPort", "7711"), &port) &&
      port > 0 && port <= 65535) {
    if (std::string fault = FirstBindFault({{address, static_cast<unsigned short>(port)}});
        !fault.empty()) {
      problems->push_back("HTTP listener: " + fault);
    }
  }
}

std::string FileState(const Source& source) {
  return source.ini ? source.file
                    : SafeFormat("%s (%s: defaults apply)", source.file, source.fault);
}

}  // namespace

SettingsFiles CurrentSettingsFiles() {
  return {FindSettingsFile("grevik.ini"), IniFileName()};
}

std::string SettingsFilesText(const SettingsFiles& files) {
  Reading reading(files);
  if (reading.OneFile()) return "Settings: " + FileState(reading.server()) + ", every section";
  return "Settings of [SERVER]: " + FileState(reading.server()) +
         "\nSettings of every other section: " + FileState(reading.others());
}

std::vector<std::string> SettingsWarnings(const SettingsFiles& files) {
  Reading reading(files);
  std::vector<std::string> warnings;
  AddFileWarnings(reading, &warnings);
  AddValueWarnings(reading, &warnings);
  return warnings;
}

SettingsReport CheckSettings(const SettingsFiles& files, const std::string& program_folder) {
  Reading reading(files);
  SettingsReport report;
  // SettingsFilesText makes a Reading of its own from the same names; the rest of the report uses
  // the one above.
  report.listing = SettingsFilesText(files) + "\n";
  for (const KnownSection& section : KnownSettings()) {
    report.listing += "\n" + SectionListing(reading, section);
  }
  AddFileWarnings(reading, &report.problems);
  AddValueWarnings(reading, &report.problems);
  // With two files, each is held against the sections read from it, so a [SERVER] section in the
  // other file is reported as not read there. With one file no section can be misplaced.
  if (reading.OneFile()) {
    AddUnknownNames(reading.server(), ReadHere::kEverySection, &report.problems);
  } else {
    AddUnknownNames(reading.server(), ReadHere::kServerOnly, &report.problems);
    AddUnknownNames(reading.others(), ReadHere::kAllButServer, &report.problems);
  }
  AddMissingFiles(reading, program_folder, &report.problems);
  AddBusyPorts(reading, &report.problems);
  return report;
}

}  // namespace grevik
