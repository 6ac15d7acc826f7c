/*
 * Formats traffic lines and routes them to the sink bound to their connection. Write hands a line
 * straight to the sink or, while a TrafficBatch is open for that connection, appends it to a
 * buffer that WriteBatch empties when the batch ends or the connection is unbound.
 */
#include "protocol/traffic_log.h"

#include <charconv>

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

TrafficLog& Traffic() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static auto* log = new TrafficLog;
  return *log;
}

void TrafficLog::Bind(const Connection& connection, TrafficSink* sink) {
  sinks_[&connection] = sink;
}

void TrafficLog::Unbind(const Connection& connection) {
  // Kept lines go out first, since WriteBatch finds the sink through the entry erased next.
  if (batch_connection_ == &connection) WriteBatch();
  sinks_.erase(&connection);
}

bool TrafficLog::Logs(const Connection& connection) const {
  auto found = sinks_.find(&connection);
  return found != sinks_.end() && found->second != nullptr;
}

void TrafficLog::Write(const Connection& connection, std::string_view prefix,
                       std::string_view text) {
  // Counted before the sink lookup, so lines of unlogged connections leave gaps in the numbers a
  // sink sees.
  ++counter_;
  auto found = sinks_.find(&connection);
  if (found == sinks_.end() || found->second == nullptr) return;
  const bool kept = batch_connection_ == &connection;
  std::string own_line;
  std::string& line = kept ? batch_lines_ : own_line;
  AppendStamp(line);
  line += "> ";
  AppendCounter(line, counter_);
  line += ' ';
  line += prefix;
  // Network text never ends or forges a line.
  AppendEscapedControlChars(&line, text);
  line += "\r\n";
  if (!kept) found->second->WriteTraffic(line);
}

void TrafficLog::AppendStamp(std::string& line) {
  stamp_.Update(Now());
  line += stamp_.date();
  line += ' ';
  line += stamp_.time();
}

void TrafficLog::WriteBatch() {
  if (batch_lines_.empty()) return;
  auto found = sinks_.find(batch_connection_);
  if (found != sinks_.end() && found->second) found->second->WriteTraffic(batch_lines_);
  batch_lines_.clear();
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
