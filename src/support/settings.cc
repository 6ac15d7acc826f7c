#include "support/settings.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/program_file.h"
#include "support/ansi.h"
#include "support/date_time.h"
#include "support/ini_cache.h"
#include "support/ini_parse.h"

namespace grevik {
namespace {

// Set once by start-up, read by window work on any thread.
std::atomic<bool> service_mode{false};

// Taken while the process initialises, before any start-up step.
const LocalTime kProcessStart = LocalNow();

// Allocated once and never freed, so the reference stays valid even while static objects are
// destroyed at exit.
std::string& IniFileNameValue() {
  static auto* name = new std::string(DefaultIniFileName());
  return *name;
}

// A missing section and one without entries both give an empty list, which IniSectionOf relies on
// for its fallback.
std::vector<std::string> SectionLines(const IniSections& sections, const std::string& name) {
  std::vector<std::string> lines;
  const IniSection* section = FindSection(sections, name);
  if (!section) return lines;
  lines.reserve(section->entries.size());
  for (const IniEntry& entry : section->entries) lines.push_back(entry.key + "=" + entry.value);
  return lines;
}

}  // namespace

const std::string& IniFileName() {
  return IniFileNameValue();
}

void SetIniFileName(const std::string& name) {
  IniFileNameValue() = name;
}

// Cuts the extension only when the last dot comes after the last path delimiter: "server.exe"
// gives "server.ini", while a dot in a folder name, as in "app.d/server", stays and gives
// "app.d/server.ini".
std::string DefaultIniFileName() {
  std::string path = ProgramFileName();
  size_t dot = path.rfind('.');
  size_t slash = LastPathDelimiter(path);
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".ini";
}

std::string ReadIniString(const std::string& section, const std::string& key,
                          const std::string& def, const std::string& file) {
  auto ini = ParsedIniFile(file);
  if (!ini) return def;
  if (const std::string* value = FindValue(ini->profile, section, key)) return *value;
  if (const std::string* value = FindValue(ini->whole_file, section, key)) return *value;
  return def;
}

// Works from the weakest source up: a whole_file number replaces def, then a profile number
// replaces that. Text that does not parse is passed over, so with def 3, a whole_file value of 7
// and an unparsable profile value, the result is 7.
int ReadIniInteger(const std::string& section, const std::string& key, int def,
                   const std::string& file) {
  auto ini = ParsedIniFile(file);
  if (!ini) return def;
  int fallback = def;
  int value;
  const std::string* text = FindValue(ini->whole_file, section, key);
  if (text && ParseIniInteger(*text, &value)) fallback = value;
  text = FindValue(ini->profile, section, key);
  return text && ParseIniInteger(*text, &value) ? value : fallback;
}

std::vector<std::string> ReadIniSection(const std::string& section, const std::string& file) {
  auto ini = ParsedIniFile(file);
  return ini ? IniSectionOf(*ini, section) : std::vector<std::string>();
}

// The two views are not merged: a single entry in the profile section hides the whole_file
// section.
std::vector<std::string> IniSectionOf(const ParsedIni& ini, const std::string& section) {
  std::vector<std::string> lines = SectionLines(ini.profile, section);
  return lines.empty() ? SectionLines(ini.whole_file, section) : lines;
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& def, const std::string& file) {
  auto ini = ParsedIniFile(file);
  const std::string* value = ini ? FindValue(ini->profile, section, key) : nullptr;
  return value ? *value : def;
}

int ReadProfileInteger(const std::string& section, const std::string& key, int def,
                       const std::string& file) {
  auto ini = ParsedIniFile(file);
  const std::string* text = ini ? FindValue(ini->profile, section, key) : nullptr;
  int value;
  return text && ParseIniInteger(*text, &value) ? value : def;
}

void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file) {
  // One writer at a time, so that two writes in this process cannot lose each other.
  static auto* write_lock = new std::mutex;
  std::lock_guard<std::mutex> hold(*write_lock);
  // A FIFO or device in its place is neither read nor replaced.
  if (PathExists(file) && !FileExists(file)) throw std::runtime_error("Unable to write to " + file);
  std::string text;
  // Room for the file and the edit at once: a long file is then never copied while it grows.
  long long mtime_ns = 0;
  long long size = 0;
  if (FileStamp(file, &mtime_ns, &size)) {
    text.reserve(static_cast<size_t>(size) + section.size() + key.size() + value.size() + 16);
  }
  if (FileExists(file) && !ReadWholeFile(file, &text)) {
    throw std::runtime_error("Unable to write to " + file);
  }
  bool written = WriteWholeFile(file, IniWithValue(std::move(text), section, key, value));
  ForgetIniFile(file);
  if (!written) throw std::runtime_error("Unable to write to " + file);
}

void WriteIniInteger(const std::string& section, const std::string& key, int value,
                     const std::string& file) {
  WriteIniString(section, key, std::to_string(value), file);
}

// Tries the program's folder, then the folder named by the "ini" environment variable, then the
// system settings folder. A name containing a colon is returned at once without a check. When
// nothing is found the trimmed name comes back, so a result does not prove that the file exists.
std::string FindSettingsFile(const std::string& name) {
  std::string trimmed = Trim(name);
  if (trimmed.find(':') != std::string::npos) return trimmed;
  std::string candidate = ProgramFolder() + trimmed;
  if (FileExists(candidate)) return candidate;
  if (EnvironmentHas("ini")) {
    candidate = EnvironmentValue("ini") + kPathDelimiter + trimmed;
    if (FileExists(candidate)) return candidate;
  }
  candidate = SystemSettingsFolder() + trimmed;
  if (FileExists(candidate)) return candidate;
  return trimmed;
}

double StartTime() {
  static const double start = [] {
    const std::tm& t = kProcessStart.tm;
    TDateTime value = 0;
    // tm_year counts from 1900 and tm_mon from 0. tm_sec may be 60 in a leap second, so it is held
    // to 59.
    EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   std::min(t.tm_sec, 59), kProcessStart.millisecond, &value);
    return value;
  }();
  return start;
}

// Relaxed order is enough because the flag stands alone and announces no other data.
bool ServiceMode() {
  return service_mode.load(std::memory_order_relaxed);
}

void SetServiceMode(bool on) {
  service_mode.store(on, std::memory_order_relaxed);
}

}  // namespace grevik
