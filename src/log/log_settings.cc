/*
 * Carries log settings from ini lines through a parameter text to a live log object.
 * ReadLogSettings builds the text from an ini section; ApplyLogSettings completes a text with the
 * library defaults and sets the log from it. Periods take effect only at the next open, so the
 * text has to be applied before opening.
 */
#include "log/log_settings.h"

#include "log/log_file.h"
#include "support/param_text.h"
#include "support/settings.h"

namespace grevik {

const char kLogDefaultSettings[] =
    "&LOG.NAME=ORVO.LOG&LOG.DIRECTWRITE=0&LOG.APPEND=1&LOG.TRYANOTHERNAME=1&LOG.LEVEL=3"
    "&LOG.DEBUGLEVEL=0&LOG.STAMP=1&LOG.STAMPKIND=49&LOG.AUTOFLUSH=0&LOG.BYMONTHES=0"
    "&LOG.BYDAYS=0&LOG.BYHOURS=0";

void ApplyLogSettings(aTLog* log, const std::string& settings) {
  if (!log) return;
  // After the merge, missing keys carry the kLogDefaultSettings values, so the false and 0
  // fallbacks below are not the effective defaults.
  const std::string s = MergeDefaults(settings, kLogDefaultSettings);
  auto* file = dynamic_cast<aTLogFile*>(log);
  if (file) {
    file->SetDirectWrite(GetBool(s, "LOG.DIRECTWRITE", false));
    file->SetAppend(GetBool(s, "LOG.APPEND", false));
    file->SetTryAnotherName(GetBool(s, "LOG.TRYANOTHERNAME", false));
  }
  log->SetMessageLevel(static_cast<int8_t>(GetInt(s, "LOG.LEVEL", 0)));
  log->SetDebugLevel(static_cast<uint8_t>(GetInt(s, "LOG.DEBUGLEVEL", 0)));
  log->SetStamp(GetBool(s, "LOG.STAMP", false));
  log->SetStampKind(static_cast<uint32_t>(GetInt(s, "LOG.STAMPKIND", 0)));
  log->SetAutoFlush(GetBool(s, "LOG.AUTOFLUSH", false));
  if (file) {
    file->SetPeriods({GetBool(s, "LOG.BYMONTHES", false), GetBool(s, "LOG.BYDAYS", false),
                      GetBool(s, "LOG.BYHOURS", false)});
  }
}

std::string ReadLogSettings(const std::string& ini_file_name) {
  std::string settings;
  for (const std::string& line : ReadIniSection("LOG", ini_file_name)) {
    // A line without an equals sign becomes a key with an empty value; a second sign belongs to
    // the value.
    size_t equals = line.find('=');
    std::string name = line.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    settings = SetStr(settings, "LOG." + name, value);
  }
  // The server's log writes everything, hourly, unless the file says otherwise.
  static constexpr struct {
    const char* key;
    int32_t def;
  } kServerDefaults[] = {
      {"LOG.LEVEL", 10}, {"LOG.DEBUGLEVEL", 10}, {"LOG.BYMONTHES", 1},
      {"LOG.BYDAYS", 1}, {"LOG.BYHOURS", 1},     {"LOG.STAMPKIND", 304},
  };
  // Writing all six back makes them win over the library defaults later: a missing LOG.LEVEL
  // becomes 10 here, not 3.
  for (const auto& [key, def] : kServerDefaults) {
    settings = SetInt(settings, key, GetInt(settings, key, def));
  }
  return settings;
}

}  // namespace grevik
