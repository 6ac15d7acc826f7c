#include "support/ini_cache.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/regular_file.h"

namespace grevik {
namespace {

// File times come from a coarse clock and some file systems keep whole seconds (two on FAT):
// a write this close to the last one may leave the stamp as it was.
constexpr long long kSettleNs = 3'000'000'000LL;
// Past this many files (tests make many) the cache starts over.
constexpr size_t kMaxFiles = 64;

struct CachedIni {
  FileChangeStamp stamp;
  // Watched files are looked at only after an event; the others at every read.
  bool watched = false;
  // Until the stamp settles the text is kept and compared on every read, so an edit within
  // the same clock tick is not missed.
  bool settled = false;
  bool text_kept = false;
  std::string text;
  std::shared_ptr<const ParsedIni> parsed;
};

// Never destroyed: threads may still read settings while the process exits.
std::mutex& CacheLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::unordered_map<std::string, CachedIni>& Cache() {
  static auto* cache = new std::unordered_map<std::string, CachedIni>;
  return *cache;
}

// Guarded by CacheLock, so that a change one reader drained counts for every later reader.
FileWatch& Watch() {
  static auto* watch = new FileWatch;
  return *watch;
}

// Counts the drains that named a change; guarded by CacheLock.
unsigned long long change_count = 0;

// Guarded by CacheLock, as is the count of its changes, so that a reading begun before a
// change is not kept.
std::vector<std::string>& SkippedSections() {
  static auto* sections = new std::vector<std::string>;
  return *sections;
}
unsigned long long skip_changes = 0;

// The cached files that the events name have to be looked at again.
void TakeWatchedChanges() {
  std::vector<std::string> changed;
  bool all = false;
  Watch().TakeChanges(&changed, &all);
  if (all || !changed.empty()) ++change_count;
  if (all) {
    for (auto& [path, cached] : Cache()) cached.settled = false;
    return;
  }
  for (const std::string& path : changed) {
    if (auto it = Cache().find(path); it != Cache().end()) it->second.settled = false;
  }
}

// Both readings of the file, line by line: a long file is never held whole.
bool ReadByLines(const std::string& path, const std::vector<std::string>& skipped,
                 std::shared_ptr<const ParsedIni>* parsed, std::string* error) {
  IniReadings readings(skipped);
  if (!ForEachFileLine(
          path, kMaxSettingsFileBytes, [&](std::string_view line) { readings.Line(line); },
          error)) {
    return false;
  }
  *parsed = std::make_shared<const ParsedIni>(
      ParsedIni{readings.TakeProfile(), readings.TakeWholeFile()});
  return true;
}

}  // namespace

std::shared_ptr<const ParsedIni> ParsedIniFile(const std::string& path, std::string* error) {
  bool watched = false;
  unsigned long long changes_seen = 0;
  unsigned long long skip_changes_seen = 0;
  std::vector<std::string> skipped;
  {
    std::lock_guard<std::mutex> hold(CacheLock());
    TakeWatchedChanges();
    changes_seen = change_count;
    skip_changes_seen = skip_changes;
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.watched && it->second.settled) return it->second.parsed;
    skipped = SkippedSections();
    // Watching starts before the look below, so no later edit can go unnoticed.
    watched = (it != Cache().end() && it->second.watched) || Watch().Add(path);
  }
  long long now = WallClockNs();  // before the stat, so a later write cannot count as settled
  FileChangeStamp stamp;
  if (!ReadFileChangeStamp(path, &stamp)) {
    if (error) *error = PathExists(path) ? "can't be examined" : "not found";
    return nullptr;
  }
  CachedIni known;
  {
    std::lock_guard<std::mutex> hold(CacheLock());
    auto it = Cache().find(path);
    if (it != Cache().end()) {
      if (it->second.stamp == stamp && it->second.settled) return it->second.parsed;
      known = it->second;
    }
  }
  CachedIni fresh;
  fresh.watched = watched;
  fresh.stamp = stamp;
  // A watched file reports every later edit; another one only through its stamp.
  fresh.settled = watched || now - std::max(stamp.mtime_ns, stamp.ctime_ns) > kSettleNs;
  // Only a reading to compare later needs the text.
  const bool whole = !fresh.settled;
  std::string read_error;
  if (whole ? !ReadRegularFile(path, kMaxSettingsFileBytes, &fresh.text, &read_error)
            : !ReadByLines(path, skipped, &fresh.parsed, &read_error)) {
    if (error) *error = read_error;
    return nullptr;
  }
  if (whole && known.parsed && known.text_kept && known.stamp == stamp &&
      known.text == fresh.text) {
    fresh.parsed = known.parsed;
  } else if (whole) {
    fresh.parsed = std::make_shared<const ParsedIni>(
        ParsedIni{ParseProfile(fresh.text, skipped), ParseWholeFile(fresh.text, skipped)});
  }
  std::shared_ptr<const ParsedIni> result = fresh.parsed;
  std::lock_guard<std::mutex> hold(CacheLock());
  if (skip_changes != skip_changes_seen) return result;
  // An edit drained by another reader meanwhile may be newer than what was read here.
  if (watched && change_count != changes_seen) fresh.settled = false;
  // A settled reading is not compared again: the text, as long as the file, goes.
  fresh.text_kept = whole && !fresh.settled;
  if (!fresh.text_kept) std::string().swap(fresh.text);
  if (Cache().size() >= kMaxFiles && !Cache().contains(path)) Cache().clear();
  Cache()[path] = std::move(fresh);
  return result;
}

void ForgetIniFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(CacheLock());
  Cache().erase(path);
}

void IniCacheSkipSection(std::string_view name) {
  std::lock_guard<std::mutex> hold(CacheLock());
  SkippedSections().emplace_back(name);
  ++skip_changes;
  Cache().clear();
}

}  // namespace grevik
