// What the soak's clients believe the server holds for them (record locks, interval locks,
// registrations), the server's conflict rules as the clients rely on them, and the server's
// list replies in a form that can be set against the union of the clients' beliefs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grevik::soak {

struct RecordLock {
  int32_t id = 0;  // not shown by LOCK_LIST; 0 when read from a list
  int32_t client_id = 0;
  int32_t schema = 0;
  int32_t ref1 = 0;
  int32_t ref2 = 0;
  std::string session;
  bool auto_delete = false;
  uint32_t life_time = 0;
};

struct IntervalLock {
  int32_t id = 0;
  int32_t client_id = 0;
  int32_t schema = 0;
  int32_t int1 = 0;
  int32_t int2 = 0;
  double date1 = 0;
  double date2 = 0;
};

// A LOCK request's keys; session is the text the server searches with (empty: any session).
struct LockRequest {
  int32_t schema = 0;
  int32_t ref1 = 0;
  int32_t ref2 = 0;
  std::string session;
};

// Whether the held lock is found by the request's keys, so that it refuses or is refreshed.
bool RecordLockMatches(const RecordLock& held, const LockRequest& request);

// Whether the held interval lock refuses a LOCK2 (or a move) on the request's object and dates.
bool IntervalLocksConflict(const IntervalLock& held, const IntervalLock& request);

// The decoded items of a list value stored under key by AppendToList (the LOCKS and
// CONNECTIONS lists), or of a list text that is itself the value (GetStr of the key).
std::vector<std::string> ListItemsOf(std::string_view text, std::string_view key);
std::vector<std::string> SplitList(std::string_view list);

// RecordLockText / LockText items read back. An interval lock's Int1 and Int2 travel as REF1
// and REF2 in LOCK2_LIST.
RecordLock RecordLockOfText(std::string_view text);
IntervalLock IntervalLockOfText(std::string_view text);

// Comparable one-line descriptions; equal lines mean equal entries as the lists show them.
std::string EntryLine(const RecordLock& lock);
std::string EntryLine(const IntervalLock& lock);
std::string ClientLine(int32_t id, std::string_view comp_name, std::string_view login);
// The line of one CONNECT_LIST item.
std::string ClientLineOfText(std::string_view text);

// Multiset difference of two lists of lines: what the model has and the server does not
// (missing), and what the server has beyond the model (unexpected). Both come back sorted.
struct ListDiff {
  std::vector<std::string> missing;
  std::vector<std::string> unexpected;
  bool Empty() const { return missing.empty() && unexpected.empty(); }
};
ListDiff CompareLines(std::vector<std::string> expected, std::vector<std::string> actual);

// "2 missing, 1 unexpected: missing <line>; unexpected <line>", at most `shown` lines each.
std::string DescribeDiff(const ListDiff& diff, std::size_t shown);

}  // namespace grevik::soak
