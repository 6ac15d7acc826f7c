#include "support/ini_cache.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/files.h"

namespace grevik {
namespace {

// File times come from a coarse clock and some file systems keep whole seconds (two on FAT):
// a write this close to the last one may leave the stamp as it was.
constexpr long long kSettleNs = 3'000'000'000LL;
// Past this many files (tests make many) the cache starts over.
constexpr size_t kMaxFiles = 64;

struct CachedIni {
  FileChangeStamp stamp;
  // Until the stamp settles the text is compared on every read, so an edit within the same
  // clock tick is not missed.
  bool settled = false;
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

}  // namespace

std::shared_ptr<const ParsedIni> ParsedIniFile(const std::string& path) {
  long long now = WallClockNs();  // before the stat, so a later write cannot count as settled
  FileChangeStamp stamp;
  if (!ReadFileChangeStamp(path, &stamp)) return nullptr;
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
  if (!ReadWholeFile(path, &fresh.text)) return nullptr;
  fresh.stamp = stamp;
  fresh.settled = now - std::max(stamp.mtime_ns, stamp.ctime_ns) > kSettleNs;
  if (known.parsed && known.stamp == stamp && known.text == fresh.text) {
    fresh.parsed = known.parsed;
  } else {
    fresh.parsed = std::make_shared<const ParsedIni>(
        ParsedIni{ParseProfile(fresh.text), ParseWholeFile(fresh.text)});
  }
  std::shared_ptr<const ParsedIni> result = fresh.parsed;
  std::lock_guard<std::mutex> hold(CacheLock());
  if (Cache().size() >= kMaxFiles && !Cache().contains(path)) Cache().clear();
  Cache()[path] = std::move(fresh);
  return result;
}

void ForgetIniFile(const std::string& path) {
  std::lock_guard<std::mutex> hold(CacheLock());
  Cache().erase(path);
}

}  // namespace grevik
