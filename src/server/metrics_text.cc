#include "server/metrics_text.h"

#include <charconv>

#include "log/log.h"
#include "platform/process_info.h"
#include "support/date_time.h"
#include "support/server_counters.h"
#include "support/settings.h"
#include "support/version.h"

namespace grevik {
namespace {

// Appends to one growing string and checks nothing. The caller keeps the order the format wants:
// Family first, then all samples of that family together, before the next Family.
class MetricsWriter {
 public:
  // help goes out unescaped, so it must hold no line break or backslash.
  void Family(const char* name, const char* type, const char* help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }

  // One sample; label is `key="value"` or empty.
  void Sample(std::string_view name, std::string_view label, double value) {
    out_ += name;
    if (!label.empty()) {
      out_ += '{';
      out_ += label;
      out_ += '}';
    }
    out_ += ' ';
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 1.0 becomes "1", 1000000.0 becomes "1e+06". No double needs all 32
    // characters, so the error code is not looked at.
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out_ += '\n';
  }

  // Relaxed is enough because each counter stands alone and orders no other data. The double is
  // exact up to 2^53.
  void Sample(std::string_view name, std::string_view label, const std::atomic<int64_t>& counter) {
    Sample(name, label, static_cast<double>(counter.load(std::memory_order_relaxed)));
  }

  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// A label text key="value" with the value escaped as the format wants.
std::string Label(std::string_view key, std::string_view value) {
  std::string label(key);
  label += "=\"";
  for (char c : value) {
    // The backslash goes in front and the character itself follows below: a"b becomes a\"b. A line
    // break is replaced altogether, since a raw one would end the sample in mid-line.
    if (c == '\\' || c == '"') label += '\\';
    if (c == '\n') {
      label += "\\n";
      continue;
    }
    label += c;
  }
  label += '"';
  return label;
}

void WriteCommands(MetricsWriter& out, const CommandCounters& commands) {
  const std::vector<CommandStats> stats = commands.Snapshot();
  out.Family("grevik_commands_total", "counter", "Commands handled, by command word.");
  for (const CommandStats& s : stats) {
    out.Sample("grevik_commands_total", Label("command", s.word), static_cast<double>(s.count));
  }
  out.Family("grevik_command_duration_seconds", "histogram",
             "Time a command handler ran, RegistryLock wait included.");
  for (const CommandStats& s : stats) {
    const std::string command = Label("command", s.word);
    int64_t cumulative = 0;
    for (size_t b = 0; b < s.buckets.size(); ++b) {
      cumulative += s.buckets[b];
      std::string le = "+Inf";
      if (b < kLatencyBucketsUs.size()) {
        char buffer[32];
        le.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer,
                                        static_cast<double>(kLatencyBucketsUs[b]) / 1e6)
                              .ptr);
      }
      out.Sample("grevik_command_duration_seconds_bucket", command + "," + Label("le", le),
                 static_cast<double>(cumulative));
    }
    out.Sample("grevik_command_duration_seconds_sum", command,
               static_cast<double>(s.total_ns) / 1e9);
    out.Sample("grevik_command_duration_seconds_count", command, static_cast<double>(s.count));
  }
}

void WriteCounters(MetricsWriter& out, const ServerCounters& c) {
  out.Family("grevik_locks_granted_total", "counter", "LOCK and LOCK2 requests granted.");
  out.Sample("grevik_locks_granted_total", "kind=\"record\"", c.record_locks_granted);
  out.Sample("grevik_locks_granted_total", "kind=\"interval\"", c.interval_locks_granted);
  out.Family("grevik_locks_refused_total", "counter", "LOCK and LOCK2 requests refused.");
  out.Sample("grevik_locks_refused_total", "kind=\"record\"", c.record_locks_refused);
  out.Sample("grevik_locks_refused_total", "kind=\"interval\"", c.interval_locks_refused);
  out.Family("grevik_changes_queued_total", "counter",
             "Copies of published changes queued for subscriptions (both kinds).");
  out.Sample("grevik_changes_queued_total", "", c.changes_queued);
  out.Family("grevik_changes_delivered_total", "counter",
             "Queued changes handed out by ISCHANGE and ISCHANGE_ALL.");
  out.Sample("grevik_changes_delivered_total", "", c.changes_delivered);
  out.Family("grevik_connections_accepted_total", "counter", "Command connections accepted.");
  out.Sample("grevik_connections_accepted_total", "", c.connections_accepted);
  out.Family("grevik_connections_closed_total", "counter",
             "Command connections ended: by the peer, by the server, or by an error.");
  for (int r = 0; r < kCloseReasons; ++r) {
    out.Sample("grevik_connections_closed_total",
               Label("reason", CloseReasonName(static_cast<CloseReason>(r))),
               c.connections_closed[r]);
  }
  out.Family("grevik_received_bytes_total", "counter", "Bytes read from command connections.");
  out.Sample("grevik_received_bytes_total", "", c.bytes_in);
  out.Family("grevik_sent_bytes_total", "counter", "Bytes written to command connections.");
  out.Sample("grevik_sent_bytes_total", "", c.bytes_out);
  out.Family("grevik_log_lines_written_total", "counter", "Lines handed to the process log.");
  out.Sample("grevik_log_lines_written_total", "", LogLines().written);
  out.Family("grevik_log_lines_lost_total", "counter", "Log lines the log file did not take.");
  out.Sample("grevik_log_lines_lost_total", "", LogLines().lost);
}

// The sizes come from counts; memory, uptime and the longest hold are read here, at the moment of
// writing.
void WriteGauges(MetricsWriter& out, const TableCounts& counts) {
  out.Family("grevik_clients", "gauge", "Registered workstations.");
  out.Sample("grevik_clients", "", counts.clients);
  out.Family("grevik_locks", "gauge", "Locks held.");
  out.Sample("grevik_locks", "kind=\"record\"", counts.locks);
  out.Sample("grevik_locks", "kind=\"interval\"", counts.locks2);
  out.Family("grevik_subscriptions", "gauge", "Subscriptions.");
  out.Sample("grevik_subscriptions", "kind=\"targeted\"", counts.subscribes);
  out.Sample("grevik_subscriptions", "kind=\"broadcast\"", counts.subscribes_all);
  out.Family("grevik_queued_changes", "gauge", "Changes waiting to be polled.");
  out.Sample("grevik_queued_changes", "kind=\"targeted\"", counts.changes);
  out.Sample("grevik_queued_changes", "kind=\"broadcast\"", counts.changes_all);
  out.Family("grevik_traffic_lines", "gauge", "Traffic log lines (TrafficCounter).");
  out.Sample("grevik_traffic_lines", "", static_cast<double>(counts.traffic_counter));
  out.Family("grevik_resident_memory_bytes", "gauge", "Resident memory of the process.");
  out.Sample("grevik_resident_memory_bytes", "", static_cast<double>(ResidentMemoryUsed()));
  out.Family("grevik_uptime_seconds", "gauge", "Seconds since the process started.");
  // The difference of two TDateTime values is in days, so half a day gives 43200.
  out.Sample("grevik_uptime_seconds", "", (Now() - StartTime()) * 86400.0);
  out.Family("grevik_api_longest_lock_hold_seconds", "gauge",
             "Longest RegistryLock hold of an API copy since start.");
  // Converts to seconds with the fraction kept, whatever unit the duration has.
  out.Sample("grevik_api_longest_lock_hold_seconds", "",
             std::chrono::duration<double>(LongestCopyHold()).count());
}

}  // namespace

std::string MetricsText(const ServerCounters& counters, const TableCounts& counts) {
  MetricsWriter out;
  out.Family("grevik_build_info", "gauge", "The program's version; always 1.");
  out.Sample("grevik_build_info", Label("version", VersionText(ProgramVersion())), 1.0);
  WriteCommands(out, counters.commands);
  WriteCounters(out, counters);
  WriteGauges(out, counts);
  return out.Take();
}

}  // namespace grevik
