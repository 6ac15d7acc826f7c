/*
 * Builds log lines from an optional stamp, a separator, the text and a line end, and passes them
 * to the output methods under the log's lock. Log and LogBlock filter by level before they share
 * WriteStamped, while banners and notices of changed settings go straight to WriteText. Stamps are
 * put together field by field, with per-thread copies of text that tends to repeat. The free
 * functions forward to one global log and write nothing while none is set.
 */
#include "log/log.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "platform/clock.h"
#include "platform/process_info.h"
#include "support/date_time.h"
#include "support/server_counters.h"

namespace grevik {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::atomic<aTLog*> g_global_log{nullptr};
// Tick count at the first AppTime field of any log; 0 until then.
std::atomic<uint64_t> g_app_start{0};

struct StampKindName {
  uint32_t bit;
  const char* name;
};
constexpr StampKindName kStampKindNames[] = {
    {kStampLevel, "Level"},       {kStampDate, "Date"},         {kStampTime, "Time"},
    {kStampOSTime, "OSTime"},     {kStampAppTime, "AppTime"},   {kStampElapsedTime, "ElapsedTime"},
    {kStampThreadID, "ThreadID"}, {kStampMemUsage, "MemUsage"}, {kStampMemDelta, "MemDelta"},
};

// The last stamp built on a thread, for stamps whose fields follow from the level and the clock
// readings alone: lines come many to a millisecond, and then their stamps are the same text.
// Trivially destructible, as thread_local objects must be: mingw-w64 runs their destructors
// after their memory is freed.
struct StampMemo {
  uint32_t kinds = 0;
  int level = 0;
  int64_t second = -1;  // none kept
  uint64_t tick = 0;
  char text[64] = {};
  size_t size = 0;

  bool Fits(uint32_t k, int l, int64_t s, uint64_t t) const {
    return k == kinds && l == level && s == second && t == tick;
  }
  std::string_view Text() const { return {text, size}; }
  void Keep(uint32_t k, int l, int64_t s, uint64_t t, std::string_view stamp) {
    kinds = k;
    level = l;
    // copy cuts a stamp longer than the buffer, so such a stamp is marked as not kept and Fits
    // cannot offer the cut text.
    second = stamp.size() <= sizeof text ? s : -1;
    tick = t;
    size = stamp.copy(text, sizeof text);
  }
};
// ElapsedTime and MemDelta must stay out: building them moves a baseline, which a reused text
// would skip.
constexpr uint32_t kMemoKinds =
    kStampLevel | kStampDate | kStampTime | kStampOSTime | kStampThreadID;

// Appends value in base 10 or 16 (upper case), padded on the left with pad to width, keeping
// only its last `keep` characters: the stamp fields' printf formats without printf's cost.
template <typename T>
void AppendLast(std::string& out, T value, int base, char pad, size_t width, size_t keep) {
  // A 64-bit value needs at most 20 characters in base 10, sign included.
  char digits[32];
  char* end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
  if (base == 16) {
    for (char* c = digits; c < end; ++c) {
      if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
    }
  }
  const size_t size = static_cast<size_t>(end - digits);
  const size_t pads = width > size ? width - size : 0;
  // Padding is dropped before digits. With width and keep both 6, 1234567 has no padding and loses
  // its first digit, giving 234567, while 42 gets four pad characters.
  size_t skip = pads + size > keep ? pads + size - keep : 0;  // dropped from the front
  if (skip < pads) out.append(pads - skip, pad);
  skip = skip > pads ? skip - pads : 0;
  out.append(digits + skip, end);
}

// Levels from 50 up show as '*' and the excess in hex, so 60 gives *A. Lower ones take two
// characters, and for 1 to 3 a letter replaces the leading blank: 2 gives E2.
void AppendLevelField(std::string& out, int level) {
  if (level >= 50) {
    out += '*';
    AppendLast(out, static_cast<unsigned>(level - 50), 16, '0', 0, 16);
    return;
  }
  size_t at = out.size();
  AppendLast(out, level, 10, ' ', 2, 2);
  static constexpr char kLetters[] = {'F', 'E', 'w'};
  if (level >= 1 && level <= 3) out[at] = kLetters[level - 1];
}

}  // namespace

aTLog::aTLog() = default;

aTLog::~aTLog() {
  // Clears the global pointer only if it still names this log. The exchange needs a variable it
  // can overwrite on failure, hence the copy of this.
  aTLog* self = this;
  g_global_log.compare_exchange_strong(self, nullptr);
}

std::string_view aTLog::Log(std::string_view text, int level) {
  if (!Passes(level)) return {};
  return WriteStamped(text, level, kLineEnd);
}

std::string_view aTLog::LogBlock(std::string_view text) {
  if (!Passes(0)) return {};
  return WriteStamped(text, 0, "\r\n\r\n");
}

// Makes no Passes test, so the line is written whatever its level.
std::string_view aTLog::WriteLine(std::string_view text, int level) {
  return WriteStamped(text, level, kLineEnd);
}

// Each stage catches its own exceptions: a failing BeforeWrite does not stop the line, a failing
// write does not stop AfterWrite, and none reach the caller. Both hooks run without lock_ held.
// The answer is the caller's own text, not the stamped line.
std::string_view aTLog::WriteStamped(std::string_view text, int level, std::string_view tail) {
  try {
    BeforeWrite(text, level);
  } catch (...) {
  }
  try {
    const TDateTime now = clock_();
    std::string built;
    // The stamp may point into built or into this thread's memo, so it must be copied into the
    // line before another stamp is built on this thread.
    const std::string_view stamp = stamp_ ? Stamp(stamp_kind_, level, now, &built) : "";
    const size_t size = stamp.size() + 2 + text.size() + tail.size();
    // Nearly every line is put together here, which spares it an allocation.
    char small[1024];
    std::string large;
    char* line = small;
    if (size > sizeof small) {
      large.resize(size);
      line = large.data();
    }
    char* at = std::copy(stamp.begin(), stamp.end(), line);
    *at++ = '>';
    *at++ = ' ';
    at = std::copy(text.begin(), text.end(), at);
    std::copy(tail.begin(), tail.end(), at);
    // Taken only once the line is complete, so that threads do not wait for each other's
    // formatting.
    std::lock_guard hold(lock_);
    WriteTextAt(std::string_view(line, size), now);
    Bump(LogLines().written);
    if (auto_flush_) Flush();
  } catch (...) {
  }
  try {
    AfterWrite(text, level);
  } catch (...) {
  }
  return text;
}

std::string aTLog::BuildStamp(uint32_t kinds, int level) {
  std::string built;
  // Copies the view into a string because it may point into built, which ends with this call.
  return std::string(Stamp(kinds, level, kinds & (kStampDate | kStampTime) ? clock_() : 0, &built));
}

std::string_view aTLog::Stamp(uint32_t kinds, int level, TDateTime now, std::string* built) {
  // Stays 0 when no field shows ticks, so that the memo still fits as time passes.
  uint64_t tick = 0;
  if (kinds & (kStampOSTime | kStampAppTime | kStampElapsedTime)) tick = TickCount();
  static_assert(std::is_trivially_destructible_v<StampMemo>);
  // Being per thread, the memo needs no lock, and its key can leave out the thread ID.
  thread_local StampMemo memo;
  const bool memo_fits = (kinds & ~kMemoKinds) == 0;
  // Only what the stamp shows tells two stamps apart.
  const int64_t second = kinds & (kStampDate | kStampTime) ? StampSecond(now) : 0;
  // A level that is not shown must not keep lines of different levels from sharing the memo.
  if (!(kinds & kStampLevel)) level = 0;
  if (memo_fits && memo.Fits(kinds, level, second, tick)) return memo.Text();
  AppendFields(*built, kinds, level, now, tick);
  if (memo_fits) memo.Keep(kinds, level, second, tick, *built);
  return *built;
}

void aTLog::AppendFields(std::string& out, uint32_t kinds, int level, TDateTime now,
                         uint64_t tick) {
  uint64_t memory = 0;
  // Read once, so that both memory fields of a stamp rest on the same figure.
  if (kinds & (kStampMemUsage | kStampMemDelta)) memory = VirtualMemoryUsed();
  // Most lines come within the same second as the one before on their thread.
  static_assert(std::is_trivially_destructible_v<StampTexts>);
  thread_local StampTexts texts;
  if (kinds & (kStampDate | kStampTime)) texts.Update(now);
  // Blanks go only between the fields added here, whatever out held before.
  const size_t first = out.size();
  // The table sets the order of the fields, not the values of the bits.
  for (const StampKindName& kind : kStampKindNames) {
    if (!(kinds & kind.bit)) continue;
    if (out.size() > first) out += ' ';
    switch (kind.bit) {
      case kStampLevel:
        AppendLevelField(out, level);
        break;
      case kStampDate:
        out += texts.date();
        break;
      case kStampTime:
        out += texts.time();
        break;
      case kStampOSTime:
        AppendLast(out, tick, 10, '0', 9, 9);
        break;
      case kStampAppTime: {
        uint64_t start = 0;
        // The first stamp to get here sets the start and later exchanges fail, so all threads
        // count from one value. With a start of 5000, tick 5250 shows 000000250.
        g_app_start.compare_exchange_strong(start, tick);
        start = g_app_start.load();
        AppendLast(out, tick - start, 10, '0', 9, 9);
        break;
      }
      case kStampElapsedTime: {
        // Reading and replacing the baseline in one step means no two stamps measure from the same
        // reading. A baseline of 0 counts as none and shows 0.
        uint64_t baseline = elapsed_baseline_.exchange(tick);
        uint64_t elapsed = baseline == 0 ? 0 : tick - baseline;
        AppendLast(out, elapsed, 10, ' ', 6, 6);
        break;
      }
      case kStampThreadID:
        AppendLast(out, CurrentThreadId(), 16, '0', 4, 16);
        break;
      case kStampMemUsage:
        AppendLast(out, memory, 10, ' ', 9, 9);
        break;
      case kStampMemDelta: {
        int64_t figure = static_cast<int64_t>(memory);
        // Signed, because memory use can fall between two such stamps.
        int64_t delta = figure - memory_baseline_.exchange(figure);
        AppendLast(out, delta, 10, ' ', 8, 8);
        break;
      }
    }
  }
}

std::string aTLog::WriteBanner(std::string_view text, char pad) {
  constexpr size_t kMiddle = 69;
  // A banner shows date and time even if the log's stamps do not, and the tick fields only if they
  // do.
  uint32_t kinds = (stamp_kind_ & (kStampOSTime | kStampAppTime)) | kStampDate | kStampTime;
  std::string middle = " ";
  middle += text;
  middle += " at ";
  middle += BuildStamp(kinds, 0);
  middle += ' ';
  // Fills up with pad or cuts to exactly 69 characters, so with the ten in front every banner is
  // 79 wide before its line end.
  middle.resize(kMiddle, pad);
  std::string line(10, pad);
  line += middle;
  line += kLineEnd;
  std::lock_guard hold(lock_);
  WriteText(line);
  if (auto_flush_) Flush();
  return line;
}

void aTLog::SetMessageLevel(int8_t level) {
  {
    std::lock_guard hold(lock_);
    // Written directly, so no level can filter the notice out. to_string takes the int8_t as an
    // int and shows a number, not a character.
    WriteText("MESSAGE LEVEL SET TO " + std::to_string(level) + "\r\n");
  }
  message_level_ = level;
}

void aTLog::SetDebugLevel(uint8_t level) {
  {
    std::lock_guard hold(lock_);
    WriteText("DEBUG LEVEL SET TO " + std::to_string(level) + "\r\n");
  }
  debug_level_ = level;
}

void aTLog::SetStampKind(uint32_t kinds) {
  stamp_kind_ = kinds;
  std::string names;
  for (const StampKindName& kind : kStampKindNames) {
    if (!(kinds & kind.bit)) continue;
    // Level and Time together give "(Level,Time)"; with no known bit set, names stays empty and
    // gets no brackets.
    names += names.empty() ? "(" : ",";
    names += kind.name;
  }
  if (!names.empty()) names += ')';
  std::lock_guard hold(lock_);
  WriteText("STAMP KIND SET TO " + std::to_string(kinds) + ": " + names + "\r\n");
}

void aTLog::ChangeStampKind(uint32_t kinds, bool on) {
  uint32_t current = stamp_kind_;
  SetStampKind(on ? current | kinds : current & ~kinds);
}

// The defaults do nothing, so a plain aTLog drops its text until a derived class overrides
// WriteText.
void aTLog::BeforeWrite(std::string_view, int) {}
void aTLog::AfterWrite(std::string_view, int) {}
void aTLog::WriteText(std::string_view) {}
void aTLog::FlushText() {}
bool aTLog::CloseOutput() {
  return true;
}

void aTLogCon::WriteText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The pointer is kept so that EndBatch reaches the log that began the batch even if the global log
// is replaced meanwhile; that log must outlive the batch.
LogBatch::LogBatch() : log_(GlobalLog()) {
  if (log_) log_->BeginBatch();
}

LogBatch::~LogBatch() {
  if (log_) log_->EndBatch();
}

LogLineCounts& LogLines() {
  static LogLineCounts counts;
  return counts;
}

aTLog* GlobalLog() {
  // Acquire pairs with the exchange in SetGlobalLog, so a thread that sees the pointer also sees
  // the log fully built.
  return g_global_log.load(std::memory_order_acquire);
}

// Answers the previous log without deleting it, which leaves it to the caller.
aTLog* SetGlobalLog(aTLog* log) {
  return g_global_log.exchange(log);
}

bool FreeGlobalLog() {
  // Emptied first, so that lines written while the log ends go nowhere.
  aTLog* log = g_global_log.exchange(nullptr);
  if (!log) return false;
  // The log must have come from new. Its destructor finds that the global pointer no longer names
  // it and leaves that alone.
  delete log;
  return true;
}

std::string_view Log(std::string_view text, int level) {
  aTLog* log = GlobalLog();
  return log ? log->Log(text, level) : std::string_view();
}

std::string_view LogBlock(std::string_view text) {
  aTLog* log = GlobalLog();
  return log ? log->LogBlock(text) : std::string_view();
}

}  // namespace grevik
