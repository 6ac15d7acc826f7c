#include "log/log_retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/program_file.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;

class LogRetentionTest : public ::testing::Test {
 protected:
  // A file of size bytes last written hours ago.
  void File(const std::string& name, double hours_ago, size_t size = 10) {
    folder_.Write(name, std::string(size, 'x'));
    const auto age = std::chrono::duration_cast<fs::file_time_type::duration>(
        std::chrono::duration<double, std::ratio<3600>>(hours_ago));
    fs::last_write_time(Path(name), fs::file_time_type::clock::now() - age);
  }
  // As the log builds its paths: with the platform's delimiter.
  std::string Path(std::string name) const {
    std::replace(name.begin(), name.end(), '/', kPathDelimiter);
    return folder_.Path() + name;
  }
  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }

  int Tidy(LogRetention rules, std::vector<std::string> in_use = {}) {
    // The base log name tells which dated files are the log's own; files listed in in_use are left
    // alone.
    LogFileSet files{Path("LOG/grevik.log"), Path("LOGS"), std::move(in_use)};
    return TidyLogFiles(files, rules, WallClockNs());
  }

  TempFolder folder_;
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
};

TEST_F(LogRetentionTest, KeepDaysRemovesExactlyTheOlderLogAndTrafficFiles) {
  constexpr double kDay = 24;
  struct Case {
    std::string name;
    double hours_ago;
    bool stays;
  };
  // An hour either side of the bound decides: 90 days and 1 hour goes, 90 days less 1 hour stays.
  // The numbered folder [2026-09]1.log.log counts as a month folder, [misc].log does not.
  const Case cases[] = {
      {"LOG/[2026-08].log/grevik'2026-08-01=01.log", 100 * kDay, false},
      {"LOG/[2026-08].log/grevik'2026-08-01=02'(1).log", 95 * kDay, false},
      {"LOG/[2026-09]1.log.log/grevik.log", 91 * kDay, false},
      {"LOG/grevik'2026-09-10.log", 90 * kDay + 1, false},
      {"LOG/grevik'2026-09-20.log", 90 * kDay - 1, true},
      {"LOG/[2026-12].log/grevik'2026-12-15=04.log", 1, true},
      {"LOGS/RECEPTION-20007.log", 91 * kDay, false},
      {"LOGS/RECEPTION-20008.log", 89 * kDay, true},
      // Not the log's: another name, the plain file beside the month folders, other kinds.
      {"LOG/other'2026-08-01.log", 100 * kDay, true},
      {"LOG/grevik.log", 100 * kDay, true},
      {"LOG/grevik'2026-08-01.txt", 100 * kDay, true},
      {"LOG/[2026-08].log/notes.txt", 100 * kDay, true},
      {"LOG/[misc].log/grevik.log", 100 * kDay, true},
      {"LOGS/notes.txt", 100 * kDay, true},
      // Being written, however old it looks.
      {"LOGS/IDLE0009.log", 200 * kDay, true},
  };
  for (const Case& c : cases) File(c.name, c.hours_ago);
  // Five rows of the table go; this file is the sixth removal and shares its folder with one of
  // them, so that folder empties only when both are gone.
  File("LOG/[2026-09]1.log.log/grevik'2026-09-01.log", 92 * kDay);

  EXPECT_EQ(Tidy({.keep_days = 90}, {Path("LOGS/IDLE0009.log")}), 6);
  for (const Case& c : cases) EXPECT_EQ(Exists(c.name), c.stays) << c.name;
  // A month folder goes with its last file.
  EXPECT_FALSE(Exists("LOG/[2026-09]1.log.log"));
  // This month folder lost two log files but still holds notes.txt, so it stays.
  EXPECT_TRUE(Exists("LOG/[2026-08].log"));
  EXPECT_NE(log_.Text().find("Log file removed (older than KeepDays=90): " +
                             Path("LOGS/RECEPTION-20007.log")),
            std::string::npos);
  EXPECT_EQ(CountOf(log_.Text(), "Log file removed (older than KeepDays=90)"), 6);
}

TEST_F(LogRetentionTest, KeepMBRemovesTheOldestFirst) {
  constexpr size_t kMB = 1 << 20;
  // The files are spread over both folders, so the order of age has to be taken across them
  // together and not folder by folder.
  File("LOG/[2026-12].log/grevik'2026-12-15=01.log", 5, kMB);
  File("LOGS/PC0001.log", 4, kMB);
  File("LOG/[2026-12].log/grevik'2026-12-15=02.log", 3, kMB);
  File("LOGS/PC0002.log", 2, kMB);
  File("LOG/[2026-12].log/grevik'2026-12-15=03.log", 1, kMB);
  File("LOG/[2026-12].log/grevik'2026-12-15=04.log", 0, kMB);  // just written

  // Six files of 1 MB against a bound of 3: the three oldest go, the oldest in use stays.
  EXPECT_EQ(Tidy({.keep_mb = 3}, {Path("LOG/[2026-12].log/grevik'2026-12-15=01.log")}), 3);
  EXPECT_TRUE(Exists("LOG/[2026-12].log/grevik'2026-12-15=01.log"));
  EXPECT_FALSE(Exists("LOGS/PC0001.log"));
  EXPECT_FALSE(Exists("LOG/[2026-12].log/grevik'2026-12-15=02.log"));
  EXPECT_FALSE(Exists("LOGS/PC0002.log"));
  EXPECT_TRUE(Exists("LOG/[2026-12].log/grevik'2026-12-15=03.log"));
  EXPECT_EQ(CountOf(log_.Text(), "Log file removed (over KeepMB=3)"), 3);

  // Under the bound nothing more goes; a file written within the last minutes never does.
  EXPECT_EQ(Tidy({.keep_mb = 3}), 0);
  // The first file is no longer listed as in use, so it goes together with that of hour 03. This
  // brings 3 MB down to 1, which meets the bound.
  EXPECT_EQ(Tidy({.keep_mb = 1}), 2);
  EXPECT_TRUE(Exists("LOG/[2026-12].log/grevik'2026-12-15=04.log"));
}

TEST_F(LogRetentionTest, WithoutBoundsNothingIsTouched) {
  File("LOG/grevik'2020-01-01.log", 50000);
  File("LOGS/PC0001.log", 50000);
  // Both bounds keep their defaults, which set no limit, so even files more than five years old
  // stay.
  EXPECT_EQ(Tidy({}), 0);
  EXPECT_TRUE(Exists("LOG/grevik'2020-01-01.log"));
  EXPECT_TRUE(Exists("LOGS/PC0001.log"));
}

}  // namespace
}  // namespace grevik
