// TrafficWriter: the one writer of the traffic files. Once started, the lines handed to it are
// kept per file and written by its own thread at most one period after they came, one write
// per file and period instead of one per read; a crash loses at most that period's lines.
// Lines of one file are written in the order they came, whichever object opened it. Before it
// starts and after it stops, every Append writes at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/append_file.h"

namespace grevik {

class TrafficWriter {
 public:
  TrafficWriter() = default;
  // Stops and writes what is left.
  ~TrafficWriter();
  TrafficWriter(const TrafficWriter&) = delete;
  TrafficWriter& operator=(const TrafficWriter&) = delete;

  // Appends lines to the open file named path; the writer keeps the file open until they are
  // written. Any thread.
  void Append(const std::string& path, const std::shared_ptr<AppendFile>& file,
              std::string_view lines);

  // Starts the writing thread; lines then wait up to period.
  void Start(std::chrono::milliseconds period = std::chrono::milliseconds(10));
  // Writes every waiting line, ends the thread; later lines are written at once again.
  void Stop();
  // Writes every line handed over so far before it returns.
  void Flush();

 private:
  struct Pending {
    std::shared_ptr<AppendFile> file;  // the latest opened for the path
    std::string lines;
  };

  using Batch = std::unordered_map<std::string, Pending>;

  void Run();
  Batch TakePending();
  // Call with write_mutex_ held.
  static void WriteBatch(const Batch& batch);

  // Held while a batch is taken and written, so that batches reach each file in order.
  std::mutex write_mutex_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable wake_;
  Batch pending_;
  bool running_ = false;
  bool stopping_ = false;
  std::chrono::milliseconds period_{10};
  std::thread thread_;
};

}  // namespace grevik
