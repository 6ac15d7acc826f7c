#include "log/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "log_test_util.h"
#include "platform/clock.h"
#include "platform/process_info.h"
#include "testing/capture_log.h"

// g++ 12 mistakes the replaced global operators below for a mismatched pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts allocations of this test program, so that a rejected line can prove it made none.
namespace {
// Atomic because the writer threads of a later case allocate at the same time.
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  // Relaxed order is enough: the count is compared on the thread that allocates and orders no
  // other memory.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A size of 0 becomes 1, since malloc(0) may return null while operator new has to return a real
  // pointer or throw.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so the plain and the sized delete must both give it back with
// free. The default array forms end up in these operators too.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace grevik {
namespace {

using logtest::GlobalLogReset;

const char kDate[] = R"(\d\d\.\d\d\.\d{4})";
const char kTime[] = R"(\d{1,2}:\d\d:\d\d)";

// The pattern has to cover the whole text, so stray characters before or after the expected line
// fail the match.
bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

struct FilterCase {
  int8_t message_level;
  uint8_t debug_level;
  int level;
  bool written;
};

TEST(LogFilter, PassesByMessageLevelOrDebugLevel) {
  // A line has two independent ways to pass. Its level may be at most the message level: with 3,
  // level 3 passes and 4 does not. Or a debug level of n opens the levels 50 to 49 + n: 1 opens 50
  // alone, 10 opens 50 to 59 and leaves 60 out. Message level -1 rejects even level 0, yet debug
  // level 1 still lets 50 through.
  const FilterCase cases[] = {
      {3, 0, 0, true},    {3, 0, 3, true},    {3, 0, 4, false},   {3, 0, 7, false},
      {3, 0, 50, false},  {3, 1, 50, true},   {3, 1, 51, false},  {3, 10, 59, true},
      {3, 10, 60, false}, {60, 0, 60, true},  {60, 0, 61, false}, {-1, 0, 0, false},
      {-1, 1, 50, true},  {10, 10, 10, true},
  };
  for (const FilterCase& c : cases) {
    CaptureLog log{CaptureLog::Install::kNo};
    log.SetMessageLevel(c.message_level);
    log.SetDebugLevel(c.debug_level);
    log.SetStamp(false);
    log.Clear();
    std::string_view result = log.Log("text", c.level);
    // The casts make the two limits print as numbers; int8_t and uint8_t would be streamed as
    // characters.
    SCOPED_TRACE(::testing::Message()
                 << int(c.message_level) << "/" << int(c.debug_level) << " " << c.level);
    // The return value agrees with the sink: the text when the line was written, empty when it was
    // rejected.
    EXPECT_EQ(result, c.written ? "text" : "");
    EXPECT_EQ(log.Text(), c.written ? "> text\r\n" : "");
  }
}

TEST(LogFilter, LevelOperationsUseTheirLevels) {
  CaptureLog log{CaptureLog::Install::kNo};
  // 7 is the level of LogTrace, so the six ordinary operations pass. LogDebug stays out because
  // this case sets no debug level.
  log.SetMessageLevel(7);
  log.SetStampKind(kStampLevel);
  log.Clear();
  log.LogMessage("m");
  log.LogError("e");
  log.LogNote("n");
  log.LogInfo("i");
  log.LogDetail("d");
  log.LogTrace("t");
  log.LogDebug("not written");
  EXPECT_EQ(log.Text(), " 0> m\r\nE2> e\r\n 4> n\r\n 5> i\r\n 6> d\r\n 7> t\r\n");
}

TEST(LogFilter, RejectedLineAllocatesNothing) {
  GlobalLogReset reset;
  CaptureLog log{CaptureLog::Install::kNo};
  log.SetMessageLevel(-1);
  // Installed so that the free functions reach this log. With no process-wide log they would
  // return empty as well, and the case would prove nothing about the filter.
  SetGlobalLog(&log);
  std::string_view text = "a text long enough to need the heap if it were ever copied";
  // Read after the setup, so the difference covers the 300 rejected calls alone.
  long before = g_allocations.load();
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(LogTrace(text).empty());
    EXPECT_TRUE(LogBlock(text).empty());
    EXPECT_TRUE(log.LogDebug(text).empty());
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
}

TEST(LogStamp, LevelFieldTexts) {
  // The field is two characters wide. Levels 1 to 3 carry the letters F, E and w, and other small
  // levels are padded with a space. From 50 on, a star is followed by the level minus 50 as one
  // digit that runs on into letters: 59 gives 9, and 60 gives 10, written A.
  const std::pair<int, const char*> cases[] = {{1, "F1"},  {2, "E2"}, {3, "w3"},  {4, " 4"},
                                               {0, " 0"},  {7, " 7"}, {50, "*0"}, {59, "*9"},
                                               {60, "*A"}, {-1, "-1"}};
  CaptureLog log{CaptureLog::Install::kNo};
  for (const auto& [level, field] : cases) EXPECT_EQ(log.BuildStamp(kStampLevel, level), field);
}

TEST(LogStamp, DefaultLineCarriesLevelDateAndTime) {
  CaptureLog log{CaptureLog::Install::kNo};
  log.LogError("STOP : command PING");
  EXPECT_TRUE(
      Matches(log.Text(), std::string("E2 ") + kDate + " " + kTime + "> STOP : command PING\r\n"))
      << log.Text();
}

TEST(LogStamp, EveryKindInTableOrderWithItsWidth) {
  CaptureLog log{CaptureLog::Install::kNo};
  char thread[16];
  // The thread field is hexadecimal with at least four digits and may be longer, so the expected
  // text is made from the current thread at run time.
  std::snprintf(thread, sizeof thread, "%04X", static_cast<unsigned>(CurrentThreadId()));
  // With all bits set, bits that stand for no field are asked for too and must add nothing. In the
  // pattern, the six spaces before the 0 are one separator and five pad characters of the six wide
  // elapsed field, which is 0 in the first stamp of a log.
  std::string stamp = log.BuildStamp(0xFFFFFFFF, 5);
  EXPECT_TRUE(Matches(stamp, std::string(" 5 ") + kDate + " " + kTime + R"( \d{9} \d{9} {6}0 )" +
                                 thread + R"( [ \d]{8}\d [ \d-]{7}\d)"))
      << stamp;
  // The second elapsed and memory fields measure from the first.
  std::string second = log.BuildStamp(kStampElapsedTime | kStampMemDelta, 5);
  // The memory field may carry a minus sign, because usage can fall between two stamps.
  EXPECT_TRUE(Matches(second, R"([ \d]{5}\d [ \d-]{7}\d)")) << second;
}

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, hour, minute, second, ms, &value));
  return value;
}

// A thread's stamps repeat the one before while the level, the kinds and what the clock shows
// stay the same; each case follows the one above it.
TEST(LogStamp, RepeatedStampsFollowTheClockTheLevelAndTheKinds) {
  CaptureLog log{CaptureLog::Install::kNo};
  TDateTime now = 0;
  log.SetClock([&now] { return now; });
  constexpr uint32_t kLevelDateTime = kStampLevel | kStampDate | kStampTime;
  constexpr uint32_t kDateTime = kStampDate | kStampTime;
  const struct {
    uint32_t kinds;
    int level;
    TDateTime at;
    std::string stamp;
  } cases[] = {
      {kLevelDateTime, 2, At(2021, 5, 12, 9, 59, 59, 998), "E2 12.05.2021 9:59:59"},
      {kLevelDateTime, 2, At(2021, 5, 12, 9, 59, 59, 999), "E2 12.05.2021 9:59:59"},
      {kLevelDateTime, 3, At(2021, 5, 12, 9, 59, 59, 999), "w3 12.05.2021 9:59:59"},
      {kDateTime, 3, At(2021, 5, 12, 9, 59, 59, 999), "12.05.2021 9:59:59"},
      {kDateTime, 7, At(2021, 5, 12, 10, 0, 0), "12.05.2021 10:00:00"},
      {kDateTime, 7, At(2021, 5, 12, 10, 0, 59, 999), "12.05.2021 10:00:59"},
      {kDateTime, 7, At(2021, 5, 12, 10, 1, 0), "12.05.2021 10:01:00"},
      {kDateTime, 7, At(2021, 5, 31, 23, 59, 59, 999), "31.05.2021 23:59:59"},
      {kDateTime, 7, At(2021, 6, 1, 0, 0, 0), "01.06.2021 0:00:00"},
      {kDateTime, 7, At(2020, 2, 28, 23, 59, 59), "28.02.2020 23:59:59"},
      {kDateTime, 7, At(2020, 2, 29, 0, 0, 0), "29.02.2020 0:00:00"},
      {kDateTime, 7, At(2021, 12, 31, 23, 59, 59, 999), "31.12.2021 23:59:59"},
      {kDateTime, 7, At(2022, 1, 1, 0, 0, 0), "01.01.2022 0:00:00"},
      {kStampTime, 7, At(2022, 1, 1, 0, 0, 0, 1), "0:00:00"},
      {kStampLevel, 7, At(2022, 1, 1, 0, 0, 1), " 7"},
      {kStampLevel, 50, At(2022, 1, 1, 0, 0, 2), "*0"},
  };
  for (const auto& c : cases) {
    now = c.at;
    log.SetStampKind(c.kinds);
    log.Clear();
    log.WriteLine("x", c.level);
    EXPECT_EQ(log.Text(), c.stamp + "> x\r\n");
    EXPECT_EQ(log.BuildStamp(c.kinds, c.level), c.stamp);
  }
}

// Many stamps come in one millisecond; each shows the tick count of its own line.
TEST(LogStamp, RepeatedStampsFollowTheTickCount) {
  CaptureLog log{CaptureLog::Install::kNo};
  const uint64_t start = TickCount();
  for (int i = 0; i < 1000000 && TickCount() < start + 3; ++i) {
    const uint64_t before = TickCount() % 1000000000;
    const uint64_t shown = std::stoull(log.BuildStamp(kStampOSTime, 0));
    const uint64_t after = TickCount() % 1000000000;
    if (after < before) continue;  // the nine digits wrapped
    ASSERT_GE(shown, before);
    ASSERT_LE(shown, after);
  }
}

// The stamp and the line are built in buffers of the thread's own.
TEST(LogLine, WrittenLineAllocatesNothingOnceTheBuffersHaveGrown) {
  aTLogNull log;
  log.SetStampKind(kStampDate | kStampTime | kStampOSTime | kStampThreadID);
  log.LogError("STOP : command LOCK");
  const long before = g_allocations.load();
  for (int i = 0; i < 100; ++i) log.LogError("STOP : command LOCK");
  EXPECT_EQ(g_allocations.load() - before, 0);
}

TEST(LogStamp, NoStampGivesTheSeparatorAlone) {
  CaptureLog kinds_zero{CaptureLog::Install::kNo};
  kinds_zero.SetStampKind(0);
  kinds_zero.Clear();
  kinds_zero.LogMessage("a");
  CaptureLog stamp_off{CaptureLog::Install::kNo};
  // No Clear is needed after this call: switching the stamp on or off writes no notice.
  stamp_off.SetStamp(false);
  stamp_off.LogMessage("a");
  EXPECT_EQ(kinds_zero.Text(), "> a\r\n");
  EXPECT_EQ(stamp_off.Text(), "> a\r\n");
}

TEST(LogLine, BlockAndLineBreaksAreWrittenAsGiven) {
  CaptureLog log{CaptureLog::Install::kNo};
  log.SetStamp(false);
  // A block puts one empty line after its text, but the returned view leaves out the breaks.
  // Breaks inside a text get no treatment: "second" starts its line without a stamp or separator.
  EXPECT_EQ(log.LogBlock("a"), "a");
  log.LogMessage("first\r\nsecond");
  EXPECT_EQ(log.Text(), "> a\r\n\r\n> first\r\nsecond\r\n");
}

TEST(LogLine, WriteLineIgnoresTheFilter) {
  CaptureLog log{CaptureLog::Install::kNo};
  log.SetMessageLevel(-1);
  log.SetStamp(false);
  log.Clear();
  // Level 7 would be rejected by Log at message level -1. A caller who wants filtering must not
  // write through WriteLine.
  EXPECT_EQ(log.WriteLine("x", 7), "x");
  EXPECT_EQ(log.Text(), "> x\r\n");
}

// A log whose hooks and sink fail.
class FailingLog : public aTLog {
 public:
  // Tries the lock from another thread, because the thread that wrote the line could not tell:
  // trying a mutex it still holds is undefined, and a recursive one would let it in again. The
  // helper thread unlocks what it locked, since a mutex must be released by its owner.
  bool LockFreeElsewhere() {
    bool free = false;
    std::thread([&] {
      free = lock_.try_lock();
      if (free) lock_.unlock();
    }).join();
    return free;
  }

 protected:
  void BeforeWrite(std::string_view, int) override { throw std::runtime_error("before"); }
  void AfterWrite(std::string_view, int) override { throw std::runtime_error("after"); }
  void WriteText(std::string_view) override { throw std::runtime_error("sink"); }
};

TEST(LogLine, FailuresAreSwallowedAndTheLockReleased) {
  FailingLog log;
  std::string_view result;
  EXPECT_NO_THROW(result = log.LogError("lost"));
  // The text comes back although no sink took it, so a non-empty result means that the line passed
  // the filter, not that it was stored.
  EXPECT_EQ(result, "lost");
  EXPECT_NO_THROW(log.LogBlock("lost"));
  EXPECT_TRUE(log.LockFreeElsewhere());
}

TEST(LogLine, ConcurrentWritersNeverInterleaveALine) {
  CaptureLog log{CaptureLog::Install::kNo};
  // Elapsed time is measured from the previous stamp, which makes it state shared by the writers.
  // Using it here puts stamp building under contention along with the sink.
  log.SetStampKind(kStampThreadID | kStampElapsedTime | kStampAppTime);
  log.Clear();
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.LogError("line of writer " + std::to_string(t));
    });
  }
  for (std::thread& writer : writers) writer.join();
  // The fields follow the fixed stamp order, not the order of the flags above: application time,
  // elapsed time, thread.
  std::regex line(R"(\d{9} [ \d]{5}\d [0-9A-F]{4,}> line of writer \d)");
  size_t count = 0, at = 0;
  for (size_t end; (end = log.Text().find("\r\n", at)) != std::string::npos;
       at = end + 2, ++count) {
    ASSERT_TRUE(std::regex_match(log.Text().substr(at, end - at), line))
        << log.Text().substr(at, end - at);
  }
  // After the loop, at stands just behind the last line break. Equality with the size shows that
  // no partial line is left over, and the count must then be 4 * 200 = 800.
  EXPECT_EQ(at, log.Text().size());
  EXPECT_EQ(count, size_t{kThreads * kLines});
}

TEST(LogBanner, SeventyNineCharactersWithDateAndTimeButNoLevel) {
  CaptureLog log{CaptureLog::Install::kNo};
  std::string banner = log.WriteBanner("LOGGING SESSION STARTED (3/0/49)", '=');
  // A banner is returned with its line break, just as it was written, while LogError returns the
  // bare text.
  EXPECT_EQ(banner, log.Text());
  EXPECT_TRUE(Matches(banner, std::string("={10} LOGGING SESSION STARTED \\(3/0/49\\) at ") +
                                  kDate + " " + kTime + " =+\r\n"))
      << banner;
  // 79 characters and the two of the line break. The closing fill takes up the slack, so the size
  // holds for a one-digit hour too.
  EXPECT_EQ(banner.size(), 81u);
}

TEST(LogBanner, TickFieldsOnlyWhenInStampKindAndLongTextCut) {
  CaptureLog log{CaptureLog::Install::kNo};
  log.SetStampKind(kStampLevel | kStampOSTime | kStampThreadID);
  std::string banner = log.WriteBanner("x", '.');
  // Of the three kinds set, only the tick field shows; level and thread stay out. Date and time
  // appear although they are not set.
  EXPECT_TRUE(
      Matches(banner, std::string(R"(\.{10} x at )") + kDate + " " + kTime + R"( \d{9} \.+\r\n)"))
      << banner;
  std::string long_banner = log.WriteBanner(std::string(100, 'L'), '=');
  // 10 fill characters, a space and 68 of the 100 letters make 79, which leaves no room for the
  // date, the time or a closing fill.
  EXPECT_EQ(long_banner, std::string(10, '=') + " " + std::string(68, 'L') + "\r\n");
}

TEST(LogNotice, NoticesBypassTheFilterAndNameTheKinds) {
  CaptureLog log{CaptureLog::Install::kNo};
  log.SetMessageLevel(-1);
  log.SetDebugLevel(10);
  log.SetStampKind(4400);
  log.SetStampKind(0);
  // The 2 names no kind, so it counts in the number, 49 + 2 = 51, but is missing from the list.
  // ShowThreadID then adds 4096 for 4147, and taking out the level bit, 1, leaves 4146.
  log.SetStampKind(kStampLevel | kStampDate | kStampTime | 2);
  log.ShowThreadID(true);
  log.ChangeStampKind(kStampLevel, false);
  EXPECT_EQ(log.Text(),
            "MESSAGE LEVEL SET TO -1\r\n"
            "DEBUG LEVEL SET TO 10\r\n"
            "STAMP KIND SET TO 4400: (Date,Time,OSTime,ThreadID)\r\n"
            "STAMP KIND SET TO 0: \r\n"
            "STAMP KIND SET TO 51: (Level,Date,Time)\r\n"
            "STAMP KIND SET TO 4147: (Level,Date,Time,ThreadID)\r\n"
            "STAMP KIND SET TO 4146: (Date,Time,ThreadID)\r\n");
  EXPECT_EQ(log.MessageLevel(), -1);
  EXPECT_EQ(log.DebugLevel(), 10);
  EXPECT_EQ(log.StampKind(), 4146u);
}

TEST(LogConsole, WritesToStandardOutput) {
  aTLogCon log;
  log.SetStamp(false);
  ::testing::internal::CaptureStdout();
  log.LogError("to the console");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "> to the console\r\n");
}

// A log that reports its destruction.
class WatchedLog : public CaptureLog {
 public:
  // The flag must outlive the log, because the destructor writes to it.
  explicit WatchedLog(bool* destroyed) : CaptureLog(Install::kNo), destroyed_(destroyed) {}
  ~WatchedLog() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(GlobalLog, LevelOperationsOnNoLogDoNothing) {
  GlobalLogReset reset;
  EXPECT_EQ(GlobalLog(), nullptr);
  EXPECT_TRUE(LogMessage("x").empty());
  EXPECT_TRUE(LogBlock("x").empty());
  EXPECT_FALSE(LogWants(0));
  EXPECT_FALSE(FreeGlobalLog());
}

TEST(GlobalLog, InstallReplaceAndFree) {
  GlobalLogReset reset;
  bool destroyed = false;
  // Allocated with new because FreeGlobalLog deletes the installed log.
  auto* first = new WatchedLog(&destroyed);
  CaptureLog second{CaptureLog::Install::kNo};
  second.SetStamp(false);
  EXPECT_EQ(SetGlobalLog(first), nullptr);
  // Replacing a log returns the former one without deleting it, so first can still be read and
  // installed again below.
  EXPECT_EQ(SetGlobalLog(&second), first);
  EXPECT_EQ(LogError("to second"), "to second");
  EXPECT_EQ(second.Text(), "> to second\r\n");
  EXPECT_TRUE(first->Text().empty());
  // FreeGlobalLog would delete whatever is installed, and second lives on the stack, so first has
  // to go back in before that call.
  SetGlobalLog(first);
  EXPECT_TRUE(FreeGlobalLog());
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(GlobalLog(), nullptr);
}

TEST(GlobalLog, DestroyingTheInstalledLogEmptiesTheReference) {
  GlobalLogReset reset;
  {
    CaptureLog log{CaptureLog::Install::kNo};
    // Nothing takes the log out before the scope ends; its own destructor must, or later log calls
    // would use a dangling pointer.
    SetGlobalLog(&log);
  }
  EXPECT_EQ(GlobalLog(), nullptr);
}

}  // namespace
}  // namespace grevik
