// AccessListWatch: a thread that puts the access lists of the settings file in force again
// whenever the file changes, so that reading even a very long list never holds up a command.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/file_watch.h"
#include "protocol/access_lists.h"

namespace grevik {

class AccessListWatch {
 public:
  explicit AccessListWatch(AccessListCache& lists) : lists_(lists) {}
  // Stops the thread.
  ~AccessListWatch();
  AccessListWatch(const AccessListWatch&) = delete;
  AccessListWatch& operator=(const AccessListWatch&) = delete;

  // Puts the lists of the settings file (IniFileName) in force before it returns, then
  // watches the file.
  void Start();
  // Ends the thread; waits for a reading in progress.
  void Stop();

 private:
  void Run();

  AccessListCache& lists_;
  std::unique_ptr<FileWatch> watch_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace grevik
