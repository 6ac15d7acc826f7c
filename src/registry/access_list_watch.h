// AccessListWatch: a thread that puts the access lists of the settings file in force again
// whenever the file changes, so that reading even a very long list never holds up a command.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/file_watch.h"

namespace grevik {

class AccessListWatch {
 public:
  AccessListWatch() = default;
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

  std::unique_ptr<FileWatch> watch_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace grevik
