#include "protocol/traffic_writer.h"

namespace grevik {

TrafficWriter::~TrafficWriter() {
  Stop();
}

void TrafficWriter::Append(const std::string& path, const std::shared_ptr<AppendFile>& file,
                           std::string_view lines) {
  {
    std::lock_guard lock(mutex_);
    if (running_) {
      const bool was_idle = pending_.empty();
      Pending& pending = pending_[path];
      pending.file = file;
      pending.lines += lines;
      if (was_idle) wake_.notify_one();
      return;
    }
  }
  // Not running: what a stopping writer left goes first.
  std::lock_guard write(write_mutex_);
  WriteBatch(TakePending());
  file->Write(lines);
}

void TrafficWriter::Start(std::chrono::milliseconds period) {
  std::lock_guard lock(mutex_);
  if (running_) return;
  running_ = true;
  stopping_ = false;
  period_ = period;
  thread_ = std::thread(&TrafficWriter::Run, this);
}

void TrafficWriter::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
    wake_.notify_one();
  }
  thread_.join();
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  Flush();
}

void TrafficWriter::Flush() {
  std::lock_guard write(write_mutex_);
  WriteBatch(TakePending());
}

TrafficWriter::Batch TrafficWriter::TakePending() {
  Batch batch;
  std::lock_guard lock(mutex_);
  batch.swap(pending_);
  return batch;
}

void TrafficWriter::WriteBatch(const Batch& batch) {
  for (const auto& [path, pending] : batch) pending.file->Write(pending.lines);
}

void TrafficWriter::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Lines of the next period join the first ones, which then wait at most one period.
    wake_.wait_for(lock, period_, [this] { return stopping_; });
    lock.unlock();
    Flush();
    lock.lock();
  }
}

}  // namespace grevik
