// Batched and delayed writes of the file log: lines kept back and written later, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "log/log_file.h"
#include "log_test_util.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using logtest::ReadFile;

// The logged lines of a file, without the session header before them.
std::string Lines(const std::string& text) {
  return text.substr(text.find("> ") == std::string::npos ? text.size() : text.find("> "));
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
  {
    LogBatch batch;
    log.LogError("one");
    plain.LogError("at once");
    EXPECT_EQ(Lines(ReadFile(plain_name)), "> at once\r\n");
    {
      LogBatch inner;
      log.LogError("two");
    }
    EXPECT_EQ(Lines(ReadFile(name)), "");
    // Another thread's line waits for the batch too, in its place.
    std::thread([&log] { log.LogError("three"); }).join();
    EXPECT_EQ(Lines(ReadFile(name)), "");
    log.LogError("four");
  }
  EXPECT_EQ(Lines(ReadFile(name)), "> one\r\n> two\r\n> three\r\n> four\r\n");
  SetGlobalLog(previous);
}

// With a write delay, lines wait for the log's writer also after their batch (an hour here,
// so the test never races it); a flush or the log's end writes every one of them in order,
// and DirectWrite still writes each line at once.
TEST(LogFile, DelayedLinesWaitForTheWriterAndNoneIsLost) {
  TempFolder temp;
  const std::string name = temp.Path() + "delayed.log";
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
    log.LogError("two");
    EXPECT_EQ(Lines(ReadFile(name)), "");
    log.Flush();
    EXPECT_EQ(Lines(ReadFile(name)), "> one\r\n> two\r\n");
    log.LogError("three");
    log.SetDirectWrite(true);
    log.LogError("four");
    EXPECT_EQ(Lines(ReadFile(name)), "> one\r\n> two\r\n> three\r\n> four\r\n");
    log.SetDirectWrite(false);
    log.LogError("five");
    SetGlobalLog(previous);
  }
  const std::string text = ReadFile(name);
  EXPECT_NE(text.find("> four\r\n> five\r\n="), std::string::npos) << text;
}

TEST(LogFile, LinesPastTheSizeLimitGoToTheWriterInOrder) {
  TempFolder temp;
  const std::string name = temp.Path() + "long.log";
  std::string expected;
  {
    aTLogFile log(name, true);
    log.SetStamp(false);
    log.SetBatchWrites(true);
    log.SetWriteDelay(std::chrono::hours(1));
    auto log_lines = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(90, '.');
        log.LogError(line);
        expected += "> " + line + "\r\n";
      }
    };
    // About 200 KiB: written by the writer, long before the period ends.
    log_lines(0, 2000);
    bool written = false;
    for (int wait = 0; wait < 10000 && !written; ++wait) {
      written = ReadFile(name).size() > 64 * 1024;
      if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(written);
    // About 2 MiB more: the writer writes while later lines are kept, and the kept lines may
    // pass the point where the caller writes them itself.
    log_lines(2000, 22000);
  }
  const std::string text = Lines(ReadFile(name));
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_EQ(text.find("=====", expected.size()), expected.size());
}

}  // namespace
}  // namespace grevik
