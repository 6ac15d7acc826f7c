#include "protocol/traffic_log.h"

#include <charconv>

#include "protocol/registry_lock.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// The decimal counter cut to its last 8 digits and right-aligned in 8 characters.
void AppendCounter(std::string& line, int64_t counter) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, counter).ptr;
  std::string_view text(digits, end - digits);
  // 123456789 is shown as 23456789, while 42 gets six leading spaces.
  if (text.size() > 8) text.remove_prefix(text.size() - 8);
  line.append(8 - text.size(), ' ');
  line.append(text);
}

}  // namespace

void TrafficLog::Bind(const Connection& connection, TrafficSink* sink) {
  lock_.AssertHeld();
  sinks_[&connection] = sink;
}

void TrafficLog::Unbind(const Connection& connection) {
  lock_.AssertHeld();
  if (batch_connection_ == &connection) WriteBatch();
  sinks_.erase(&connection);
  // A reserved line keeps where it goes; what waits behind it goes there too.
  slots_.erase(&connection);
}

bool TrafficLog::Logs(const Connection& connection) const {
  auto found = sinks_.find(&connection);
  return found != sinks_.end() && found->second != nullptr;
}

bool TrafficLog::Waits(const Connection& connection) {
  auto found = slots_.find(&connection);
  if (found == slots_.end()) return false;
  std::lock_guard lock(found->second->mutex_);
  return !found->second->filled_;
}

std::shared_ptr<TrafficSlot> TrafficLog::Reserve(const Connection& connection,
                                                 std::string_view prefix) {
  auto found = sinks_.find(&connection);
  if (found == sinks_.end() || found->second == nullptr || Waits(connection)) return nullptr;
  // The lines before it are written now, so that it cannot overtake them.
  if (batch_connection_ == &connection) WriteBatch();
  ++counter_;
  auto slot = std::make_shared<TrafficSlot>();
  AppendHead(slot->head_, prefix);
  slot->write_ = found->second->PinnedWriter();
  slots_[&connection] = slot;
  return slot;
}

void TrafficLog::Write(const Connection& connection, std::string_view prefix,
                       std::string_view text) {
  ++counter_;
  auto found = sinks_.find(&connection);
  if (found == sinks_.end() || found->second == nullptr) return;
  const bool kept = batch_connection_ == &connection;
  std::string own_line;
  std::string& line = kept ? batch_lines_ : own_line;
  AppendHead(line, prefix);
  // Network text never ends or forges a line.
  AppendEscapedControlChars(&line, text);
  line += "\r\n";
  if (!kept) Emit(connection, *found->second, line);
}

void TrafficLog::AppendHead(std::string& line, std::string_view prefix) {
  stamp_.Update(Now());
  line += stamp_.date();
  line += ' ';
  line += stamp_.time();
  line += "> ";
  AppendCounter(line, counter_);
  line += ' ';
  line += prefix;
}

void TrafficLog::Emit(const Connection& connection, TrafficSink& sink, std::string_view lines) {
  auto slot = slots_.find(&connection);
  if (slot != slots_.end()) {
    if (slot->second->Keep(lines)) return;
    slots_.erase(slot);
  }
  sink.WriteTraffic(lines);
}

void TrafficLog::WriteBatch() {
  if (batch_lines_.empty()) return;
  auto found = sinks_.find(batch_connection_);
  if (found != sinks_.end() && found->second)
    Emit(*batch_connection_, *found->second, batch_lines_);
  batch_lines_.clear();
}

void TrafficSlot::Fill(std::string_view text) {
  std::string line = head_;
  AppendEscapedControlChars(&line, text);
  line += "\r\n";
  std::lock_guard lock(mutex_);
  line += behind_;
  std::string().swap(behind_);
  write_(line);
  filled_ = true;
}

bool TrafficSlot::Keep(std::string_view lines) {
  std::lock_guard lock(mutex_);
  if (filled_) return false;
  behind_ += lines;
  return true;
}

TrafficBatch::TrafficBatch(TrafficLog& log, const Connection& connection) : log_(log) {
  log_.batch_connection_ = &connection;
}

TrafficBatch::~TrafficBatch() {
  // Must come before the reset, because WriteBatch looks the sink up by batch_connection_.
  log_.WriteBatch();
  log_.batch_connection_ = nullptr;
}

}  // namespace grevik
