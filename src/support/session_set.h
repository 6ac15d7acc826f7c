// The open connections of a listener, so that a stop can end every one of them and wait until
// they are gone. Sessions add themselves when they start and remove themselves when they end;
// the set holds them weakly, so it never keeps one alive.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace grevik {

// Session: anything with a Close() that may be called from any thread and makes the session
// remove itself in the end.
template <class Session>
class SessionSet {
 public:
  // False once CloseAll has begun (until Reopen): the session is to end at once.
  bool Add(const std::shared_ptr<Session>& session) {
    std::lock_guard hold(mutex_);
    if (closing_) return false;
    sessions_.emplace(session.get(), session);
    return true;
  }

  void Remove(Session* session) {
    std::lock_guard hold(mutex_);
    if (sessions_.erase(session) && sessions_.empty()) emptied_.notify_all();
  }

  // The sessions still alive.
  std::vector<std::shared_ptr<Session>> Live() const {
    std::lock_guard hold(mutex_);
    std::vector<std::shared_ptr<Session>> live;
    live.reserve(sessions_.size());
    for (auto& entry : sessions_) {
      if (auto session = entry.second.lock()) live.push_back(std::move(session));
    }
    return live;
  }

  // Refuses new sessions, closes every open one and waits until all have removed themselves,
  // without a bound when wait is empty; true when none is left. Call from a thread that does
  // not run the sessions, or while others run them.
  bool CloseAll(std::optional<std::chrono::milliseconds> wait) {
    {
      std::lock_guard hold(mutex_);
      closing_ = true;
    }
    // Dropped outside the lock: the last reference may be what removes a session.
    for (auto& session : Live()) session->Close();
    std::unique_lock hold(mutex_);
    auto none_left = [this] { return sessions_.empty(); };
    if (!wait) {
      emptied_.wait(hold, none_left);
      return true;
    }
    return emptied_.wait_for(hold, std::max(*wait, std::chrono::milliseconds(0)), none_left);
  }

  // Accepts sessions again after CloseAll.
  void Reopen() {
    std::lock_guard hold(mutex_);
    closing_ = false;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable emptied_;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
  bool closing_ = false;
};

}  // namespace grevik
