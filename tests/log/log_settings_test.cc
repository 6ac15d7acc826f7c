/*
 * Checks both halves of the log configuration: ReadLogSettings turns an ini file into one text of
 * "&KEY=value" pairs, and ApplyLogSettings sets the fields of a log from such a text. The apply
 * cases that need no file use a CaptureLog that is not installed as the process log. The others
 * work in a TempFolder.
 */
#include "log/log_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "log/log_file.h"
#include "log_test_util.h"
#include "support/param_text.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

TEST(LogSettings, DefaultsText) {
  EXPECT_STREQ(kLogDefaultSettings,
               "&LOG.NAME=ORVO.LOG&LOG.DIRECTWRITE=0&LOG.APPEND=1&LOG.TRYANOTHERNAME=1"
               "&LOG.LEVEL=3&LOG.DEBUGLEVEL=0&LOG.STAMP=1&LOG.STAMPKIND=49&LOG.AUTOFLUSH=0"
               "&LOG.BYMONTHES=0&LOG.BYDAYS=0&LOG.BYHOURS=0");
}

TEST(ApplyLogSettings, EmptySettingsGiveTheDefaultsAndTheirNotices) {
  CaptureLog log{CaptureLog::Install::kNo};
  // Level 9 and the stamp switched off differ from the defaults, so the checks below prove that an
  // empty text resets them. Clear drops the notice that SetMessageLevel has just written.
  log.SetMessageLevel(9);
  log.SetStamp(false);
  log.Clear();
  ApplyLogSettings(&log, "");
  EXPECT_EQ(log.Text(),
            "MESSAGE LEVEL SET TO 3\r\n"
            "DEBUG LEVEL SET TO 0\r\n"
            "STAMP KIND SET TO 49: (Level,Date,Time)\r\n");
  EXPECT_EQ(log.MessageLevel(), 3);
  EXPECT_TRUE(log.Stamp());
  EXPECT_FALSE(log.AutoFlush());
}

TEST(ApplyLogSettings, KeysAnyCaseAndUnreadableValuesReadAsZero) {
  CaptureLog log{CaptureLog::Install::kNo};
  // LOG.LEVEL is given twice and the first one wins: 10, not 2. The x of LOG.DebugLevel is no
  // number and gives 0.
  ApplyLogSettings(&log,
                   "&log.level=10&LOG.DebugLevel=x&LOG.STAMP=0&LOG.STAMPKIND=304"
                   "&LOG.AUTOFLUSH=1&LOG.LEVEL=2");
  EXPECT_EQ(log.MessageLevel(), 10);
  EXPECT_EQ(log.DebugLevel(), 0);
  EXPECT_FALSE(log.Stamp());
  EXPECT_EQ(log.StampKind(), 304u);
  EXPECT_TRUE(log.AutoFlush());
}

TEST(ApplyLogSettings, FileFieldsAndPeriods) {
  TempFolder temp;
  aTLogFile log(temp.Path() + "x.log", false);
  ApplyLogSettings(&log, "&LOG.APPEND=0&LOG.DIRECTWRITE=1&LOG.TRYANOTHERNAME=0&LOG.BYDAYS=1");
  EXPECT_FALSE(log.Append());
  EXPECT_TRUE(log.DirectWrite());
  EXPECT_FALSE(log.TryAnotherName());
  std::string file_name = log.ConfiguredName();
  // OpenOutput changes the name passed in to the one it opened, so file_name starts as the
  // configured name and ends as the by-days name.
  ASSERT_TRUE(log.OpenOutput(file_name, true, false));
  EXPECT_EQ(file_name, BuildLogFileName(log.ConfiguredName(), {.by_days = true}));
}

TEST(ReadLogSettings, NoSectionGivesTheSixServerKeys) {
  TempFolder temp;
  const std::string ini = temp.Path() + "grevik.ini";
  std::ofstream(ini) << "[SERVER]\r\nPort=1\r\n";
  const std::string six =
      "&LOG.LEVEL=10&LOG.DEBUGLEVEL=10&LOG.BYMONTHES=1&LOG.BYDAYS=1&LOG.BYHOURS=1"
      "&LOG.STAMPKIND=304";
  EXPECT_EQ(ReadLogSettings(ini), six);
  EXPECT_EQ(ReadLogSettings(temp.Path() + "missing.ini"), six);
}

TEST(ReadLogSettings, SectionLinesBecomeKeysLaterValueWins) {
  TempFolder temp;
  const std::string ini = temp.Path() + "grevik.ini";
  // Level=abc falls back to the server key's 10, not to 0 as in ApplyLogSettings, and the absent
  // BYHOURS keeps its 1. The $ marks hexadecimal: $1130 is 4096 + 256 + 48 = 4400. LEVEL=1 belongs
  // to [OTHER] and must not leak in.
  std::ofstream(ini) << "[LOG]\r\nname=/var/log/x.log\r\nLevel=abc\r\nBYDAYS=0\r\n"
                        "Append=0\r\nAppend=1\r\nStampKind=$1130\r\n[OTHER]\r\nLEVEL=1\r\n";
  std::string settings = ReadLogSettings(ini);
  EXPECT_EQ(GetStr(settings, "LOG.NAME"), "/var/log/x.log");
  EXPECT_EQ(GetStr(settings, "LOG.LEVEL"), "10");
  EXPECT_EQ(GetStr(settings, "LOG.BYDAYS"), "0");
  EXPECT_EQ(GetStr(settings, "LOG.BYHOURS"), "1");
  EXPECT_EQ(GetStr(settings, "LOG.APPEND"), "1");
  EXPECT_EQ(GetStr(settings, "LOG.STAMPKIND"), "4400");
}

}  // namespace
}  // namespace grevik
