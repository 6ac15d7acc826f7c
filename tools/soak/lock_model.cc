/*
 * Decides whether a held lock meets a request, and turns the server's list texts into lines that
 * can be compared with the clients' own records. A list is cut into items, an item is read into a
 * lock, and the lock is written as a line; locks from a client's model take the same last step, so
 * both sides are worded alike. CompareLines then finds the differences and DescribeDiff words
 * them. The functions share no state.
 */
#include "lock_model.h"

#include <algorithm>
#include <iterator>

#include "support/param_text.h"

namespace grevik::soak {

// Not symmetric: in schema 0 a held 7/0 covers a request for 7/3, but a held 7/3 is not found by a
// request for 7/0. A negative schema matches nothing.
bool RecordLockMatches(const RecordLock& held, const LockRequest& request) {
  bool keys = false;
  if (request.schema == 0) {
    keys = held.ref1 == request.ref1 && (held.ref2 == request.ref2 || held.ref2 == 0);
  } else if (request.schema == 1 || request.schema == 2) {
    // Schemas 1 and 2 look at ref1 alone; neither ref2 nor the held lock's schema is compared.
    keys = held.ref1 == request.ref1;
  } else if (request.schema >= 3) {
    // From schema 3 on the schemas must agree, and -1 in the request stands for any value of that
    // ref.
    keys = held.schema == request.schema && (held.ref1 == request.ref1 || request.ref1 == -1) &&
           (held.ref2 == request.ref2 || request.ref2 == -1);
  }
  // An empty session text finds a lock of any session; another only its own session's.
  return keys && (request.session.empty() || held.session == request.session);
}

// Both ends of the dates count: a held 1 to 5 conflicts with a request for 5 to 9. A held int2 of
// 0 covers every int2 of the same int1.
bool IntervalLocksConflict(const IntervalLock& held, const IntervalLock& request) {
  return held.schema == request.schema && held.int1 == request.int1 &&
         (held.int2 == request.int2 || held.int2 == 0) && held.date1 <= request.date2 &&
         held.date2 >= request.date1;
}

// An empty text gives no items, but an empty place between bars is kept, so "a||b" gives three.
std::vector<std::string> SplitList(std::string_view list) {
  std::vector<std::string> items;
  if (list.empty()) return items;
  for (size_t begin = 0;;) {
    const size_t bar = list.find('|', begin);
    // Cutting comes before decoding, so a bar produced by decoding stays inside its item. For the
    // last item bar is npos, and substr stops at the end of the text.
    items.push_back(ParamDecode(list.substr(begin, bar - begin)));
    if (bar == std::string_view::npos) break;
    begin = bar + 1;
  }
  return items;
}

std::vector<std::string> ListItemsOf(std::string_view text, std::string_view key) {
  size_t begin = 0;
  size_t end = 0;
  if (!LocateValue(text, key, &begin, &end)) return {};
  return SplitList(text.substr(begin, end - begin));
}

RecordLock RecordLockOfText(std::string_view text) {
  RecordLock lock;
  lock.client_id = GetInt(text, "CLIENTID", 0);
  lock.schema = GetInt(text, "Schema", 0);
  lock.ref1 = GetInt(text, "REF1", 0);
  lock.ref2 = GetInt(text, "REF2", 0);
  lock.session = GetStr(text, "SessionID");
  lock.auto_delete = GetBool(text, "AutoDelete", false);
  lock.life_time = static_cast<uint32_t>(GetFloat(text, "LifeTime", 0));
  return lock;
}

// The identifier and the dates keep their zeros, so a lock read here is fit for EntryLine but not
// for a conflict test on dates.
IntervalLock IntervalLockOfText(std::string_view text) {
  IntervalLock lock;
  lock.client_id = GetInt(text, "CLIENTID", 0);
  lock.schema = GetInt(text, "Schema", 0);
  lock.int1 = GetInt(text, "REF1", 0);
  lock.int2 = GetInt(text, "REF2", 0);
  return lock;
}

std::string EntryLine(const RecordLock& lock) {
  return "record lock of client " + std::to_string(lock.client_id) + ": schema " +
         std::to_string(lock.schema) + ", refs " + std::to_string(lock.ref1) + "/" +
         std::to_string(lock.ref2) + ", session \"" + lock.session + "\", auto-delete " +
         std::to_string(lock.auto_delete) + ", life " + std::to_string(lock.life_time);
}

std::string EntryLine(const IntervalLock& lock) {
  // LOCK2_LIST shows neither the identifier nor the dates.
  return "interval lock of client " + std::to_string(lock.client_id) + ": schema " +
         std::to_string(lock.schema) + ", object " + std::to_string(lock.int1) + "/" +
         std::to_string(lock.int2);
}

std::string ClientLine(int32_t id, std::string_view comp_name, std::string_view login) {
  return "client " + std::to_string(id) + " " + std::string(comp_name) + " " + std::string(login);
}

std::string ClientLineOfText(std::string_view text) {
  return ClientLine(GetInt(text, "ID", 0), GetStr(text, "COMPNAME"), GetStr(text, "LOGIN"));
}

// Takes copies because set_difference needs sorted input. Duplicates count: expected a, a, b
// against actual a, c leaves a and b missing and c unexpected.
ListDiff CompareLines(std::vector<std::string> expected, std::vector<std::string> actual) {
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ListDiff diff;
  std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                      std::back_inserter(diff.missing));
  std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                      std::back_inserter(diff.unexpected));
  return diff;
}

// The counts cover the whole difference; shown limits just the lines quoted from each side.
std::string DescribeDiff(const ListDiff& diff, std::size_t shown) {
  std::string text = std::to_string(diff.missing.size()) + " missing, " +
                     std::to_string(diff.unexpected.size()) + " unexpected";
  for (std::size_t i = 0; i < diff.missing.size() && i < shown; ++i) {
    text += "; missing " + diff.missing[i];
  }
  for (std::size_t i = 0; i < diff.unexpected.size() && i < shown; ++i) {
    text += "; unexpected " + diff.unexpected[i];
  }
  return text;
}

}  // namespace grevik::soak
