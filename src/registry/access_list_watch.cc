#include "registry/access_list_watch.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "log/log.h"
#include "log/report_exception.h"
#include "platform/memory.h"
#include "protocol/access_lists.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

// How often the thread looks whether it is asked to stop.
constexpr int kStopLookMs = 200;
// An editor writes a long file in many pieces: read it once the writes have paused this long.
constexpr int kQuietMs = 100;
// The lists replaced are freed here once no check holds them any more, waiting at most this.
constexpr auto kReleaseWait = std::chrono::seconds(2);

void Release(std::shared_ptr<const AccessLists> old) {
  const auto deadline = std::chrono::steady_clock::now() + kReleaseWait;
  while (old.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  old.reset();
  ReturnFreeMemory();
}

// An error (a list too long for memory) keeps the lists in force as they were.
void Refresh(AccessListCache& lists) {
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<const AccessLists> old;
  try {
    old = lists.Refresh();
  } catch (const std::exception& error) {
    ReportException("RefreshAccessLists", &error);
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  LogInfo(SafeFormat("Access lists read from %s in %d ms", IniFileName(), static_cast<int>(ms)));
  // The old lists go first: the reading below holds the file's text for a moment.
  Release(std::move(old));
  // The other settings are read again here too, so that a command finds them fresh.
  ParsedIniFile(IniFileName());
}

}  // namespace

AccessListWatch::~AccessListWatch() {
  Stop();
}

void AccessListWatch::Start() {
  watch_ = std::make_unique<FileWatch>();
  // Watching starts before the first reading, so that no later edit goes unnoticed.
  watch_->Add(IniFileName());
  Refresh(lists_);
  stopping_ = false;
  thread_ = std::thread(&AccessListWatch::Run, this);
}

void AccessListWatch::Run() {
  std::vector<std::string> changed;
  while (!stopping_) {
    if (!watch_->Wait(kStopLookMs)) continue;
    bool settings_changed = false;
    do {
      bool all = false;
      changed.clear();
      watch_->TakeChanges(&changed, &all);
      settings_changed = settings_changed || all || !changed.empty();
    } while (!stopping_ && watch_->Wait(kQuietMs));
    if (settings_changed && !stopping_) Refresh(lists_);
  }
}

void AccessListWatch::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace grevik
