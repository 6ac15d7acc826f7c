#include "log/open_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "log_test_util.h"
#include "platform/program_file.h"
#include "support/eorvo.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using logtest::EndsWith;
using logtest::GlobalLogReset;
using logtest::ReadFile;
using logtest::StartsWith;

// Everything after the module and thread lines of the first session header.
std::string AfterHeader(const std::string& text) {
  // The 2 skips the line break, so the result starts with the first line after the thread line.
  // Without a header the result is empty and the StartsWith checks on it fail.
  size_t at = text.find("MAIN THREAD ID: ");
  return at == std::string::npos ? std::string() : text.substr(text.find("\r\n", at) + 2);
}

TEST(OpenLog, AppliesSettingsBeforeAndAfterOpening) {
  GlobalLogReset reset;
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  // Installed, so FreeGlobalLog deletes it.
  aTLogFile* log = OpenLog(name, "&LOG.LEVEL=5&LOG.BYDAYS=1&LOG.STAMPKIND=304").release();
  EXPECT_EQ(GlobalLog(), log);
  // The day setting shapes the file name, so it has to be in force before the file is opened.
  const std::string actual = BuildLogFileName(name, {.by_days = true});
  EXPECT_EQ(log->CurrentFileName(), actual);
  EXPECT_EQ(log->MessageLevel(), 5);
  EXPECT_TRUE(FreeGlobalLog());
  std::string text = ReadFile(actual);
  // The header already shows 5/0/304, so the settings were applied before it was written. The
  // notices behind the header come from applying them again once the file could take them.
  EXPECT_TRUE(StartsWith(text, "========== LOGGING SESSION STARTED (5/0/304) at ")) << text;
  EXPECT_TRUE(StartsWith(AfterHeader(text),
                         "MESSAGE LEVEL SET TO 5\r\n"
                         "DEBUG LEVEL SET TO 0\r\n"
                         "STAMP KIND SET TO 304: (Date,Time,OSTime)\r\n"
                         "========== LOGGING SESSION FINISHED"))
      << text;
}

TEST(OpenLog, SameFileAsTheProcessLogWritesThroughItsHandle) {
  GlobalLogReset reset;
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  std::unique_ptr<aTLogFile> first = OpenLog(name, "&LOG.STAMP=0");
  std::unique_ptr<aTLogFile> second = OpenLog(name, "&LOG.LEVEL=9&LOG.STAMP=0");
  EXPECT_EQ(GlobalLog(), first.get());
  EXPECT_TRUE(second->IsOpen());
  EXPECT_EQ(second->MessageLevel(), 3);  // creation defaults: no settings applied
  second->LogError("from second");
  // Destroying the second log must not close the handle it shares: the next line still has to
  // reach the file through the first.
  second.reset();
  first->LogError("from first");
  std::string text = ReadFile(name);
  EXPECT_NE(text.find("E2 "), std::string::npos);  // the second log stamps its line
  EXPECT_NE(text.find("> from first\r\n"), std::string::npos);
  EXPECT_EQ(text.find("x'(1)"), std::string::npos);
}

TEST(OpenLog, OpenFailureReachesTheCaller) {
  GlobalLogReset reset;
  TempFolder temp;
  const std::string name = temp.Path() + "x.log";
  SharedWriteFile holder;
  int error = 0;
  // The holder keeps the name from being opened again, and LOG.TRYANOTHERNAME=0 rules out a
  // different name. The failure then has no way out but the exception, and no half-opened log may
  // stay installed.
  ASSERT_TRUE(holder.Open(name, true, false, &error));
  EXPECT_THROW(OpenLog(name, "&LOG.TRYANOTHERNAME=0"), EORVO);
  EXPECT_EQ(GlobalLog(), nullptr);
}

TEST(OpenLog, EmptyNameIsTheProgramWithLogExtension) {
  GlobalLogReset reset;
  // The extension gives way; the Linux test program has none.
  std::string expected = ProgramFileName();
  if (expected.ends_with(".exe")) expected.resize(expected.size() - 4);
  expected += ".log";
  std::unique_ptr<aTLogFile> log = OpenLog("", "");
  EXPECT_EQ(log->CurrentFileName(), expected);
  log.reset();
  EXPECT_TRUE(std::filesystem::remove(expected));
}

TEST(OpenBootLog, WritesBootLogBesideTheProgramOnce) {
  GlobalLogReset reset;
  const std::string boot = ProgramFolder() + "boot.log";
  // A file left by an earlier run could put an older session in front of the header checked below.
  std::filesystem::remove(boot);
  OpenBootLog();
  aTLog* log = GlobalLog();
  ASSERT_NE(log, nullptr);
  // A second call finds a process-wide log and leaves it in place, so the file holds one session.
  OpenBootLog();
  EXPECT_EQ(GlobalLog(), log);
  EXPECT_TRUE(FreeGlobalLog());
  std::string text = ReadFile(boot);
  std::filesystem::remove(boot);
  EXPECT_TRUE(StartsWith(text, "========== LOGGING SESSION STARTED (3/0/49) at ")) << text;
  EXPECT_TRUE(StartsWith(AfterHeader(text),
                         "MESSAGE LEVEL SET TO 3\r\n"
                         "DEBUG LEVEL SET TO 0\r\n"
                         "STAMP KIND SET TO 49: (Level,Date,Time)\r\n"
                         "========== LOGGING SESSION FINISHED"))
      << text;
  EXPECT_TRUE(EndsWith(text, "=\r\n\r\n"));
}

}  // namespace
}  // namespace grevik
