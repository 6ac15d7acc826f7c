/*
 * Checks aTLogFile on real files in temporary folders: how names are built, what a session writes,
 * what happens when a file cannot be opened, when the log moves on to the next file and when
 * held-back lines are written. A log opens either in its constructor or later through OpenOutput,
 * which leaves room to set periods, append mode and clock first. Destroying a log writes its
 * finishing banner and the lines still waiting, so several tests keep the log in an inner block
 * and read the file after it. ClockedLog replaces the time, which lets a test hit a period
 * boundary exactly.
 */
#include "log/log_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "log_test_util.h"
#include "platform/process_info.h"
#include "platform/program_file.h"
#include "support/eorvo.h"
#include "support/version.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using logtest::EndsWith;
using logtest::ReadFile;
using logtest::StartsWith;

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, hour, minute, second, ms, &value));
  return value;
}

// A file log on a clock the test sets.
struct ClockedLog {
  // Leaves the log closed, so that a test can set periods and time before opening. The clock keeps
  // a pointer to this object, which must therefore stay where it is.
  explicit ClockedLog(const std::string& name) : log(name, false) {
    log.SetClock([this] { return now; });
  }
  aTLogFile* operator->() { return &log; }
  // Declared before log, so it still exists when log's destructor writes the closing banner.
  TDateTime now = 0;
  aTLogFile log;
};

// The two lines that follow an opening or continuation banner. Call it on the test's own thread,
// as the ID of the calling thread goes into the text.
std::string Header() {
  char thread[40];
  std::snprintf(thread, sizeof thread, "MAIN THREAD ID: %08X\r\n",
                static_cast<unsigned>(CurrentThreadId()));
  return "MODULE: " + ProgramFileName() + ", file version: " + VersionText(ProgramVersion()) +
         "\r\n" + thread;
}

// The banner line at the start of text, checked for its layout; text loses it.
void ExpectBanner(std::string* text, const std::string& start, char pad) {
  size_t end = text->find("\r\n");
  ASSERT_NE(end, std::string::npos);
  std::string banner = text->substr(0, end);
  EXPECT_EQ(banner.size(), 79u) << banner;
  EXPECT_TRUE(StartsWith(banner, std::string(10, pad) + " " + start + " at ")) << banner;
  EXPECT_EQ(banner.back(), pad) << banner;
  text->erase(0, end + 2);
}

TEST(BuildLogFileName, FolderMonthAndSuffix) {
  TempFolder temp;
  const std::string d = temp.Path();
  const TDateTime now = At(2021, 5, 12, 9, 40, 0);
  struct Case {
    std::string name;
    bool months, days, hours;
    std::string expected;
  } cases[] = {
      {d + "Grevik.log", false, false, false, d + "Grevik.log"},
      {d + "Grevik.log", true, true, true, d + "[2021-05].log/Grevik'2021-05-12=09.log"},
      {d + "Grevik.log", false, true, false, d + "Grevik'2021-05-12.log"},
      {d + "Grevik.log", false, false, true, d + "Grevik'2021-05-12=09.log"},
      {d + "Grevik.log", true, false, false, d + "[2021-05].log/Grevik.log"},
      {d + "Grevik", false, true, false, d + "Grevik'2021-05-12"},
      {d + "a.b.log", false, true, false, d + "a.b'2021-05-12.log"},
      {d + "new//x.log", false, false, false, d + "new/x.log"},
      {d + "two/levels/x.log", false, false, false, ProgramFolder() + "x.log"},
      {"boot.log", false, false, false, ProgramFolder() + "boot.log"},
  };
  // The period goes before the last dot, so a.b.log becomes a.b'2021-05-12.log, and a name without
  // a dot gets it at the end. The month folder takes over the extension. Hours bring the date
  // along even when days are off.
  for (const Case& c : cases) {
    EXPECT_EQ(BuildLogFileName(c.name, {c.months, c.days, c.hours}, now), c.expected) << c.name;
  }
  // Building a name also creates a missing folder, but one level only: new is made, while
  // two/levels would need two, so that name falls back to the program folder and leaves nothing
  // behind.
  EXPECT_TRUE(std::filesystem::is_directory(d + "new"));
  EXPECT_TRUE(std::filesystem::is_directory(d + "[2021-05].log"));
  EXPECT_FALSE(std::filesystem::exists(d + "two"));
}

TEST(BuildLogFileName, LeadingPairOfSlashesStays) {
  // POSIX lets a system give a path with exactly two leading slashes its own meaning, so only the
  // inner pair may be joined.
  std::string name = BuildLogFileName("//tmp//x.log");
  EXPECT_EQ(name, "//tmp/x.log");
}

TEST(BuildLogFileName, MonthFolderFallsBackToNumberedNamesThenTheFolder) {
  TempFolder temp;
  const std::string d = temp.Path();
  const TDateTime now = At(2021, 5, 12, 9, 40, 0);
  // A plain file stands where the folder would go.
  std::ofstream(d + "[2021-05].log") << "x";
  EXPECT_EQ(BuildLogFileName(d + "x.log", {.by_months = true}, now),
            d + "[2021-05]1.log.log/x.log");
  for (int i = 1; i < 10; ++i) {
    // The call above created the first numbered folder, so it is removed before a file can take
    // its name; remove accepts names that do not exist. With all nine numbers taken, the log goes
    // straight into the folder.
    std::filesystem::remove(d + "[2021-05]" + std::to_string(i) + ".log.log");
    std::ofstream(d + "[2021-05]" + std::to_string(i) + ".log.log") << "x";
  }
  EXPECT_EQ(BuildLogFileName(d + "x.log", {.by_months = true}, now), d + "x.log");
}

TEST(LogFile, SessionHeaderLinesAndEnd) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  {
    aTLogFile log(name, true);
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.CurrentFileName(), name);
    log.SetStamp(false);
    log.LogError("one line");
    log.LogTrace("filtered");
  }
  std::string text = ReadFile(name);
  ExpectBanner(&text, "LOGGING SESSION STARTED (3/0/49)", '=');
  const std::string body = Header() + "> one line\r\n";
  EXPECT_TRUE(StartsWith(text, body)) << text;
  text.erase(0, body.size());
  // The finishing banner must follow body directly, so this also shows that the trace line was not
  // written.
  ExpectBanner(&text, "LOGGING SESSION FINISHED", '=');
  EXPECT_EQ(text, "\r\n");
}

TEST(LogFile, AppendKeepsAndReplaceDropsEarlierRuns) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  std::ofstream(name) << "earlier\r\n";
  { aTLogFile log(name, true); }
  EXPECT_TRUE(StartsWith(ReadFile(name), "earlier\r\n=========="));
  {
    aTLogFile log(name, false);
    log.SetAppend(false);
    log.SetDirectWrite(true);
    std::string file_name = name;
    EXPECT_TRUE(log.OpenOutput(file_name, true, false));
  }
  EXPECT_TRUE(StartsWith(ReadFile(name), "========== LOGGING SESSION STARTED"));
}

TEST(LogFile, NeverOpenedLogDropsEverything) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  {
    aTLogFile log(name, false);
    // Raises the level so that the closed log, not the filter, is what drops the lines.
    log.SetMessageLevel(10);
    log.LogError("lost");
    log.WriteBanner("lost", '=');
    EXPECT_FALSE(log.IsOpen());
  }
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(LogFile, HeldFileGetsTheNextFreeName) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  SharedWriteFile holder;
  int error = 0;
  ASSERT_TRUE(holder.Open(name, true, false, &error));
  aTLogFile log(name, false);
  std::string file_name = name;
  EXPECT_TRUE(log.OpenOutput(file_name, true, false));
  EXPECT_EQ(file_name, temp.Path() + "x'(1).log");
  EXPECT_EQ(log.CurrentFileName(), file_name);
  EXPECT_TRUE(StartsWith(ReadFile(file_name), "=========="));
}

// The EORVO raised when the file cannot be opened.
EORVO OpenError(aTLogFile& log, const std::string& name) {
  std::string file_name = name;
  try {
    log.OpenOutput(file_name, false, false);
  } catch (const EORVO& e) {
    return e;
  }
  ADD_FAILURE() << "no error opening " << name;
  return EORVO("", 0);
}

TEST(LogFile, OpenErrors) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  std::vector<std::unique_ptr<SharedWriteFile>> holders;
  // Holds x.log and the numbered names 1 to 9, which are all the names the log tries. The holders
  // live until the test ends.
  for (int n = 0; n < 10; ++n) {
    std::string held = n == 0 ? name : temp.Path() + "x'(" + std::to_string(n) + ").log";
    int error = 0;
    holders.push_back(std::make_unique<SharedWriteFile>());
    ASSERT_TRUE(holders.back()->Open(held, true, false, &error));
  }
  aTLogFile log(name, false);
  EORVO expired = OpenError(log, name);
  EXPECT_EQ(std::string(expired.what()),
            "Amount of attempts to open log file has been expired\r\nLast tried name = " +
                temp.Path() + "x'(9).log\r\nLast error = 32");
  EXPECT_EQ(expired.severity(), 1);
  EXPECT_FALSE(log.IsOpen());

  // With other names switched off the first failure is final, and the message gives the wanted
  // name with its error.
  log.SetTryAnotherName(false);
  EXPECT_EQ(std::string(OpenError(log, name).what()),
            "Can't open log file\r\nName=" + name + "\r\nError=32");
  const std::string missing = temp.Path() + "none/x.log";
  EXPECT_EQ(std::string(OpenError(log, missing).what()),
            "Can't open log file\r\nName=" + missing + "\r\nError=2");
}

struct SwitchCase {
  bool months, days, hours;
  // The time of opening, a write shortly before the boundary that stays in the first file, and one
  // at or just after it that belongs to the second.
  TDateTime open, same_file, next_file;
  std::string first, second;
};

TEST(LogFile, SwitchesAtThePeriodBoundary) {
  const SwitchCase cases[] = {
      {false, false, true, At(2021, 5, 12, 9, 59, 59), At(2021, 5, 12, 9, 59, 59, 999),
       At(2021, 5, 12, 10, 0, 0), "x'2021-05-12=09.log", "x'2021-05-12=10.log"},
      {false, true, false, At(2021, 5, 12, 23, 0, 0), At(2021, 5, 12, 23, 59, 59),
       At(2021, 5, 13, 0, 0, 0), "x'2021-05-12.log", "x'2021-05-13.log"},
      {true, false, false, At(2021, 5, 31, 23, 0, 0), At(2021, 5, 31, 23, 59, 59),
       At(2021, 6, 1, 0, 0, 0), "[2021-05].log/x.log", "[2021-06].log/x.log"},
      {true, true, true, At(2021, 12, 31, 23, 30, 0), At(2021, 12, 31, 23, 59, 59),
       At(2022, 1, 1, 0, 0, 1), "[2021-12].log/x'2021-12-31=23.log",
       "[2022-01].log/x'2022-01-01=00.log"},
      {true, true, false, At(2021, 1, 31, 12, 0, 0), At(2021, 1, 31, 23, 59, 59),
       At(2021, 2, 1, 0, 0, 0), "[2021-01].log/x'2021-01-31.log", "[2021-02].log/x'2021-02-01.log"},
  };
  for (const SwitchCase& c : cases) {
    TempFolder temp;
    const std::string first = temp.Path() + c.first, second = temp.Path() + c.second;
    SCOPED_TRACE(c.first);
    {
      ClockedLog log(temp.Path() + "x.log");
      log->SetStamp(false);
      log->SetPeriods({c.months, c.days, c.hours});
      log.now = c.open;
      std::string file_name = log->ConfiguredName();
      ASSERT_TRUE(log->OpenOutput(file_name, true, false));
      EXPECT_EQ(file_name, first);
      log.now = c.same_file;
      log->LogError("before");
      // The write itself notices the boundary: no call to switch is made, and the line goes to the
      // new file.
      log.now = c.next_file;
      log->LogError("after");
      EXPECT_EQ(log->CurrentFileName(), second);
    }
    std::string old_text = ReadFile(first);
    // The old file ends with a link to the next and has no finishing banner; the new one names the
    // previous file, so a session can be followed both ways.
    EXPECT_TRUE(EndsWith(old_text, "> before\r\n...next file is: " + second + "\r\n")) << old_text;
    std::string new_text = ReadFile(second);
    ExpectBanner(&new_text, "logging session, continuation (3/0/49)", '.');
    EXPECT_TRUE(StartsWith(new_text, Header() + "...previous file is: " + first +
                                         "\r\n> after\r\n========== LOGGING SESSION FINISHED"))
        << new_text;
  }
}

TEST(LogFile, AStampedLineLandsInThePeriodItsStampShows) {
  TempFolder temp;
  // Each reading is a millisecond after the one before: the hour passes while a line is written.
  ClockedLog log(temp.Path() + "x.log");
  // TDateTime counts days, so 1.0 / 86400000 is one millisecond.
  log->SetClock([&log] { return log.now += 1.0 / 86400000; });
  log->SetPeriods({.by_hours = true});
  log.now = At(2021, 5, 12, 9, 59, 59, 990);
  std::string file_name = log->ConfiguredName();
  ASSERT_TRUE(log->OpenOutput(file_name, true, false));
  // Opening reads the clock as well, so the time is set again. The first line then reads
  // 9:59:59.999 and the reading after it is 10:00:00. Stamp and file choice must share one
  // reading, or the two could fall in different hours.
  log.now = At(2021, 5, 12, 9, 59, 59, 998);
  log->LogError("last of nine");
  log->LogError("first of ten");
  EXPECT_TRUE(EndsWith(ReadFile(temp.Path() + "x'2021-05-12=09.log"),
                       "E2 12.05.2021 9:59:59> last of nine\r\n...next file is: " + temp.Path() +
                           "x'2021-05-12=10.log\r\n"));
}

TEST(LogFile, WithoutPeriodsNeverSwitches) {
  TempFolder temp;
  ClockedLog log(temp.Path() + "x.log");
  log.now = At(2021, 5, 12, 9, 0, 0);
  std::string file_name = log->ConfiguredName();
  log->OpenOutput(file_name, true, false);
  log.now = At(2023, 1, 1, 0, 0, 0);
  log->LogError("still here");
  EXPECT_EQ(log->CurrentFileName(), temp.Path() + "x.log");
  EXPECT_NE(ReadFile(temp.Path() + "x.log").find("still here"), std::string::npos);
}

TEST(LogFile, FailedSwitchClosesTheLogAndDropsLaterLines) {
  TempFolder temp;
  const std::string next = temp.Path() + "x'2021-05-12=10.log";
  SharedWriteFile holder;
  int error = 0;
  ASSERT_TRUE(holder.Open(next, true, false, &error));
  {
    ClockedLog log(temp.Path() + "x.log");
    log->SetTryAnotherName(false);
    log->SetPeriods({.by_hours = true});
    log.now = At(2021, 5, 12, 9, 30, 0);
    std::string file_name = log->ConfiguredName();
    ASSERT_TRUE(log->OpenOutput(file_name, true, false));
    log.now = At(2021, 5, 12, 10, 0, 1);
    EXPECT_EQ(log->LogError("lost"), "lost");
    EXPECT_FALSE(log->IsOpen());
    // The file of this later hour is free, yet a closed log does not try again.
    log.now = At(2021, 5, 12, 11, 0, 1);
    log->LogError("lost too");
    EXPECT_FALSE(log->IsOpen());
  }
  // The old file has its link to the next one although that was never opened by the log.
  EXPECT_TRUE(
      EndsWith(ReadFile(temp.Path() + "x'2021-05-12=09.log"), "...next file is: " + next + "\r\n"));
  EXPECT_EQ(ReadFile(next), "");
}

TEST(LogFile, SharedFileOutlivesTheSecondLog) {
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  aTLogFile first(name, true);
  first.SetStamp(false);
  {
    aTLogFile second(name, false);
    // second does not open name itself: it writes into the file of first, and its end adds a
    // finishing banner while first can go on writing.
    second.ShareFileOf(first);
    second.SetStamp(false);
    EXPECT_TRUE(second.IsOpen());
    second.LogError("from second");
  }
  first.LogError("from first");
  std::string text = ReadFile(name);
  size_t second_line = text.find("> from second\r\n");
  size_t end = text.find("LOGGING SESSION FINISHED");
  size_t first_line = text.find("> from first\r\n");
  EXPECT_LT(second_line, end);
  EXPECT_LT(end, first_line);
  // npos is larger than any position, so the comparison above would also pass with the line
  // missing.
  EXPECT_NE(first_line, std::string::npos);
}

// A batch keeps the log's lines back until it ends, in the order they came from any thread.
// Logs that do not allow batches write at once.
TEST(LogFile, BatchedLinesWaitForTheBatchEndInOrder) {
  TempFolder temp;
  const std::string name = temp.Path() + "batched.log";
  const std::string plain_name = temp.Path() + "plain.log";
  aTLogFile log(name, true);
  aTLogFile plain(plain_name, true);
  log.SetStamp(false);
  plain.SetStamp(false);
  log.SetBatchWrites(true);
  aTLog* previous = SetGlobalLog(&log);
  // Cuts off the banner and header by starting at the first line mark; text without a line gives
  // an empty string.
  auto lines = [](const std::string& text) {
    return text.substr(text.find("> ") == std::string::npos ? text.size() : text.find("> "));
  };
  {
    LogBatch batch;
    log.LogError("one");
    plain.LogError("at once");
    EXPECT_EQ(lines(ReadFile(plain_name)), "> at once\r\n");
    {
      // Ending the inner batch writes nothing, as the outer one is still open.
      LogBatch inner;
      log.LogError("two");
    }
    EXPECT_EQ(lines(ReadFile(name)), "");
    // Another thread's line waits for the batch too, in its place.
    std::thread([&log] { log.LogError("three"); }).join();
    EXPECT_EQ(lines(ReadFile(name)), "");
    log.LogError("four");
  }
  EXPECT_EQ(lines(ReadFile(name)), "> one\r\n> two\r\n> three\r\n> four\r\n");
  // Put back before log is destroyed, so the global pointer does not outlive it.
  SetGlobalLog(previous);
}

// With a write delay, lines wait for the log's writer also after their batch (an hour here,
// so the test never races it); a flush or the log's end writes every one of them in order,
// and DirectWrite still writes each line at once.
TEST(LogFile, DelayedLinesWaitForTheWriterAndNoneIsLost) {
  TempFolder temp;
  const std::string name = temp.Path() + "delayed.log";
  auto lines = [](const std::string& text) {
    return text.substr(text.find("> ") == std::string::npos ? text.size() : text.find("> "));
  };
  {
    aTLogFile log(name, true);
    log.SetStamp(false);
    log.SetBatchWrites(true);
    log.SetWriteDelay(std::chrono::hours(1));
    aTLog* previous = SetGlobalLog(&log);
    {
      LogBatch batch;
      log.LogError("one");
    }
    // Waits too, although no batch is open: the delay holds for single lines as well.
    log.LogError("two");
    EXPECT_EQ(lines(ReadFile(name)), "");
    log.Flush();
    EXPECT_EQ(lines(ReadFile(name)), "> one\r\n> two\r\n");
    log.LogError("three");
    log.SetDirectWrite(true);
    // Writing at once must not overtake: the waiting three comes out before four.
    log.LogError("four");
    EXPECT_EQ(lines(ReadFile(name)), "> one\r\n> two\r\n> three\r\n> four\r\n");
    log.SetDirectWrite(false);
    // Still waiting when the block ends; the destructor must write it before the finishing banner,
    // whose first = the last check looks for.
    log.LogError("five");
    SetGlobalLog(previous);
  }
  const std::string text = ReadFile(name);
  EXPECT_NE(text.find("> four\r\n> five\r\n="), std::string::npos) << text;
}

}  // namespace
}  // namespace grevik
