/*
 * Checks the INI readers and writers against real files on disk. Each test of the fixture puts
 * exact bytes into a folder of its own, calls the functions, and compares the values returned or
 * the bytes left behind. Together they pin down the lookup rules, the whole-file parse behind
 * them, the number syntax, how edits show at the next read, and what a write leaves untouched.
 * Most calls pass the file path; the tests that change the process-wide file name or the
 * environment reset it before they end. The last test covers the process start time instead.
 */
#include "support/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_file.h"
#include "support/date_time.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The folder name joins the process id and the test name, so tests running at the same time in
// separate processes do not share files.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("grevik_settings_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, so a folder left by an earlier run is emptied before the new one is
    // made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "grevik.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& text) { Write(file_, text); }
  static void Write(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next read. An existing file is truncated and rewritten in place, which is a different
    // kind of edit from the rename used further down.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Contents() const {
    // Binary mode, so that comparisons see "\r\n" and "\n" as they are in the file.
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  std::string file_;
};

TEST_F(SettingsTest, ProfileRules) {
  // Every lookup rule gets one line here. The port appears three times: commented out, as 7799 and
  // as 1, so reading 7799 shows both that comments are skipped and that a later duplicate loses.
  Write(
      "top=ignored\r\n"
      "[Server]\r\n"
      "; TCPPort=1\r\n"
      "  TCPHost  =  \"127.0.0.1, 10.0.0.1\"  \r\n"
      "Quoted='x'\r\n"
      "Half=\"x\r\n"
      "garbage line\r\n"
      "TCPPort=7799\r\n"
      "tcpport=1\r\n"
      "Empty=\r\n"
      "[SERVER]\r\n"
      "Only=second section\r\n"
      "[general] trailing text\n"
      "MutexName=Local\n");
  // Names match without regard to case. Blanks around the key and value go first, then one pair of
  // quotes, while the comma and blank inside the quotes stay.
  EXPECT_EQ(ReadIniString("SERVER", "tcphost", "-", file_), "127.0.0.1, 10.0.0.1");
  EXPECT_EQ(ReadIniString("server", "Quoted", "-", file_), "x");
  // A quote without its partner is part of the value.
  EXPECT_EQ(ReadIniString("server", "Half", "-", file_), "\"x");
  EXPECT_EQ(ReadIniInteger("SERVER", "TCPPort", 0, file_), 7799);  // the first key counts
  // A key that is present but empty gives "", not the default.
  EXPECT_EQ(ReadIniString("SERVER", "Empty", "-", file_), "");
  EXPECT_EQ(ReadIniString("SERVER", "Only", "-", file_), "-");  // the first section counts
  // A line without "=" defines no key.
  EXPECT_EQ(ReadIniString("SERVER", "garbage line", "-", file_), "-");
  // A key above the first header belongs to no section, and an empty section name does not reach
  // it.
  EXPECT_EQ(ReadIniString("", "top", "-", file_), "-");
  // Text after the closing bracket of a header is ignored.
  EXPECT_EQ(ReadIniString("General", "MutexName", "-", file_), "Local");
  EXPECT_EQ(ReadIniString("LOG", "name", "default", file_), "default");
  // The profile-only readers agree with the general ones whenever the profile rules find the key.
  EXPECT_EQ(ReadProfileString("SERVER", "TCPHost", "-", file_), "127.0.0.1, 10.0.0.1");
  EXPECT_EQ(ReadProfileInteger("SERVER", "TCPPort", 0, file_), 7799);
}

TEST_F(SettingsTest, ProfileValueIsCutAt2047Characters) {
  Write("[s]\nlong=" + std::string(3000, 'v') + "\n");
  // The cut is silent: of 3000 characters the first 2047 come back, with neither an error nor the
  // default.
  EXPECT_EQ(ReadIniString("s", "long", "", file_), std::string(2047, 'v'));
}

// "[A]B]" opens section "A" for the profile reader and "A]B" for the whole-file parse, so each
// reader finds keys the other does not.
TEST_F(SettingsTest, WholeFileParseDecidesOnlyWhenTheProfileReaderFindsNothing) {
  Write("[A]B]\nkey=\"whole\"\nnum=12\n");
  EXPECT_EQ(ReadIniString("A", "key", "-", file_), "whole");
  // Found by the whole-file parse, which leaves the quotes on; the profile reader took them off
  // for section "A" above.
  EXPECT_EQ(ReadIniString("A]B", "key", "-", file_), "\"whole\"");
  EXPECT_EQ(ReadIniInteger("A]B", "num", -1, file_), 12);
  // These two have no whole-file parse to fall back on, so the same section and key give the
  // default.
  EXPECT_EQ(ReadProfileString("A]B", "key", "-", file_), "-");
  EXPECT_EQ(ReadProfileInteger("A]B", "num", -1, file_), -1);
  // Listing a section shows the same split: quotes stay under "A]B" and go under "a".
  EXPECT_THAT(ReadIniSection("A]B", file_), ElementsAre("key=\"whole\"", "num=12"));
  EXPECT_THAT(ReadIniSection("a", file_), ElementsAre("key=whole", "num=12"));
}

TEST_F(SettingsTest, ReadIniInteger) {
  // The whole text must be a number, or the default of -5 comes back; no case parses to -5, so the
  // two cannot be confused. Hex may fill 32 bits and is then taken as signed: 0xFFFFFFFF gives -1,
  // while 0x100000000 needs a 33rd bit and is refused. Decimals beyond the int range are refused
  // too, and one sign is allowed, but not two, nor one after "0x".
  const std::vector<std::pair<std::string, int>> cases = {{"0x1F", 31},
                                                          {"0X1f", 31},
                                                          {"12abc", -5},
                                                          {"0x", -5},
                                                          {"-12", -12},
                                                          {"+7", 7},
                                                          {"0xFFFFFFFF", -1},
                                                          {"0x100000000", -5},
                                                          {"", -5},
                                                          {"99999999999", -5},
                                                          {"2147483647", 2147483647},
                                                          {"1.5", -5},
                                                          {"+-3", -5},
                                                          {"0x-1", -5},
                                                          {"\"42\"", 42}};
  for (const auto& [text, expected] : cases) {
    Write("[s]\nn=" + text + "\n");
    EXPECT_EQ(ReadIniInteger("s", "n", -5, file_), expected) << text;
  }
}

TEST_F(SettingsTest, MissingFileOrSectionGivesDefaults) {
  std::string missing = (dir_ / "none.ini").string();
  EXPECT_EQ(ReadIniString("SERVER", "TCPHost", "def", missing), "def");
  EXPECT_EQ(ReadIniInteger("SERVER", "TCPPort", 7, missing), 7);
  EXPECT_TRUE(ReadIniSection("SERVER", missing).empty());
  // A path that exists but is a folder behaves like a missing file.
  EXPECT_EQ(ReadIniString("SERVER", "x", "def", dir_.string()), "def");  // a folder
  Write("[other]\nx=1\n");
  EXPECT_TRUE(ReadIniSection("SERVER", file_).empty());
  EXPECT_EQ(ReadIniInteger("SERVER", "x", 3, file_), 3);
}

TEST_F(SettingsTest, ReadIniSectionKeepsFileOrderWithoutCommentsAndBlanks) {
  Write(
      "[PellaroBlackList]\n"
      "; a comment\n"
      "\n"
      " RECEPTION-2 = 1 \n"
      "192.168.1.0=1\n"
      "bare word\n"
      "192.168.1.0=0\n"
      "[PellaroWhiteList]\n"
      "x=1\n");
  EXPECT_THAT(ReadIniSection("pellaroblacklist", file_),
              ElementsAre("RECEPTION-2=1", "192.168.1.0=1", "192.168.1.0=0"));
}

// The cache must never hide an edit, even one within the same clock tick and of equal size.
TEST_F(SettingsTest, EveryEditCountsAtTheNextRead) {
  Write("[PellaroBlackList]\nHOST=0\n");
  EXPECT_THAT(ReadIniSection("PellaroBlackList", file_), ElementsAre("HOST=0"));
  Write("[PellaroBlackList]\nHOST=1\n");
  EXPECT_THAT(ReadIniSection("PellaroBlackList", file_), ElementsAre("HOST=1"));
  EXPECT_EQ(ReadIniInteger("PellaroBlackList", "host", 9, file_), 1);
  Write("[PellaroBlackList]\nHOST=1\nPC=1\n");
  EXPECT_THAT(ReadIniSection("PellaroBlackList", file_), ElementsAre("HOST=1", "PC=1"));
  // A removed file must empty the result at once rather than leave the last parse in use, and a
  // new file under the same path must count again.
  fs::remove(file_);
  EXPECT_TRUE(ReadIniSection("PellaroBlackList", file_).empty());
  Write("[PellaroBlackList]\nHOST=2\n");
  EXPECT_EQ(ReadIniInteger("PellaroBlackList", "host", 9, file_), 2);
}

// A file last changed long ago is trusted from the cache; an edit that keeps its size and time,
// or a replacement through a rename, must still count at the next read.
TEST_F(SettingsTest, EditsOfALongUnchangedFileCount) {
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  Write("[s]\nv=1\n");
  // The time is set after the write, because writing moves it to the present.
  fs::last_write_time(file_, long_ago);
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 1);
  // The second read of an unchanged file must agree with the first, whether or not it is parsed
  // again.
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 1);

  Write("[s]\nv=2\n");
  // Size and modification time now equal those of the version already read, so a check of these
  // two alone would still answer 1.
  fs::last_write_time(file_, long_ago);
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 2);

  Write(file_ + ".new", "[s]\nv=3\n");
  fs::last_write_time(file_ + ".new", long_ago);
  // The path now names another file, again with the size and time of the one it replaced.
  fs::rename(file_ + ".new", file_);
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 3);
  Write("[s]\nv=4\n");
  fs::last_write_time(file_, long_ago);
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 4);
}

// Readers never see a half-written or emptied file while it is rewritten.
TEST_F(SettingsTest, ConcurrentReadersSeeWholeValuesWhileTheFileChanges) {
  Write("[s]\nv=100\n");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // The default of -1 lies outside 100 to 119, so a moment in which the file, section or key
        // is missing counts as bad, just like a mangled number.
        int v = ReadIniInteger("s", "v", -1, file_);
        if (v < 100 || v > 119) ++bad;
      }
    });
  }
  for (int i = 100; i < 120; ++i) WriteIniInteger("s", "v", i, file_);
  stop = true;
  // The readers hold references to locals of this test, so they must end before it returns; only
  // then is the count of bad reads final.
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(ReadIniInteger("s", "v", 0, file_), 119);
}

TEST_F(SettingsTest, WriteReplacesTheKeyAndKeepsEveryOtherLine) {
  // Line endings are mixed on purpose and the last line has none, so the comparison shows that
  // each untouched line keeps its own.
  Write(
      "; settings\r\n"
      "[Localization]\r\n"
      "  currentlanguage = english ; old\r\n"
      "Other=1\n"
      "\r\n"
      "[SERVER]\r\n"
      "TCPPort=7799");
  // The whole line is replaced: its indentation and the "; old" tail go, and the key takes the
  // caller's spelling. The section header keeps the spelling in the file, and the line keeps its
  // "\r\n".
  WriteIniString("LOCALIZATION", "CurrentLanguage", "russian", file_);
  EXPECT_EQ(Contents(),
            "; settings\r\n"
            "[Localization]\r\n"
            "currentlanguage=russian\r\n"
            "Other=1\n"
            "\r\n"
            "[SERVER]\r\n"
            "TCPPort=7799");
  EXPECT_EQ(ReadIniString("Localization", "CurrentLanguage", "", file_), "russian");
}

TEST_F(SettingsTest, WriteAddsMissingKeysAndSections) {
  Write("[Localization]\r\nOther=1\r\n\r\n[SERVER]\r\nTCPPort=7799");
  // A new key goes after the last entry of its section, ahead of the blank line that separates it
  // from the next one.
  WriteIniString("Localization", "CurrentLanguage", "default", file_);
  // The last line has no line end, so one is added before the new key; otherwise the two would run
  // together.
  WriteIniInteger("server", "KeepAliveTimeOut", -30, file_);
  // The value is cut at its first line break, so only "a" is stored and the port read below is
  // still 7799.
  WriteIniString("general", "ConnectListFile", "a\r\n[SERVER]\r\nTCPPort=1", file_);
  EXPECT_EQ(Contents(),
            "[Localization]\r\nOther=1\r\nCurrentLanguage=default\r\n\r\n"
            "[SERVER]\r\nTCPPort=7799\r\nKeepAliveTimeOut=-30\r\n"
            "[general]\r\nConnectListFile=a\r\n");
  EXPECT_EQ(ReadIniInteger("SERVER", "KeepAliveTimeOut", 0, file_), -30);
  EXPECT_EQ(ReadIniInteger("SERVER", "TCPPort", 0, file_), 7799);
}

TEST_F(SettingsTest, WriteCreatesAMissingFileAndReportsFailure) {
  std::string fresh = (dir_ / "new.ini").string();
  WriteIniString("Localization", "CurrentLanguage", "english", fresh);
  EXPECT_EQ(ReadIniString("Localization", "CurrentLanguage", "", fresh), "english");

  // The parent folder does not exist and the writer does not create it, so the write throws,
  // naming the full path.
  std::string impossible = (dir_ / "no" / "such.ini").string();
  try {
    WriteIniString("s", "k", "v", impossible);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + impossible);
  }
  EXPECT_THROW(WriteIniInteger("s", "k", 1, dir_.string()), std::runtime_error);
}

TEST_F(SettingsTest, OnlyARegularFileOfBoundedSizeIsRead) {
  const std::string fifo = (dir_ / "fifo.ini").string();
  // Opening a pipe for reading normally blocks until a writer appears, so the type has to be known
  // before any read.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string device = (dir_ / "zero.ini").string();
  // The link is followed for the check: the device behind it decides, and reading that one would
  // never reach an end.
  fs::create_symlink("/dev/zero", device);
  // Sparse: nothing is written, yet the file is one byte past the bound.
  const std::string oversize = (dir_ / "big.ini").string();
  // The head of the file is valid, so getting the default 7 below rather than 1 shows that the
  // file is refused as a whole, not read up to the bound.
  Write(oversize, "[SERVER]\r\nTCPPort=1\r\n");
  fs::resize_file(oversize, kMaxSettingsFileBytes + 1);
  const std::string folder = dir_.string();
  struct Case {
    std::string file;
    const char* error;
  } cases[] = {
      {fifo, "not a regular file"},
      {device, "not a regular file"},
      {oversize, "larger than 134217728 bytes"},
      {folder, "not a regular file"},
      {(dir_ / "missing.ini").string(), "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    // ParsedIniFile gives the reason in the error text, while the value readers below turn the
    // same failure into a default or an empty list.
    EXPECT_EQ(ParsedIniFile(c.file, &error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ReadIniInteger("SERVER", "TCPPort", 7, c.file), 7);
    EXPECT_THAT(ReadIniSection("SERVER", c.file), ElementsAre());
  }
  // Neither read nor replaced by a write.
  EXPECT_THROW(WriteIniString("SERVER", "TCPPort", "1", fifo), std::runtime_error);
  // A write that put a new file in place by renaming would have removed the pipe, or below, the
  // link.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_THROW(WriteIniString("SERVER", "TCPPort", "1", device), std::runtime_error);
  EXPECT_TRUE(fs::is_symlink(device));
}

TEST_F(SettingsTest, FindSettingsFile) {
  // The process id keeps the name apart from files of a test run going on at the same time.
  const std::string name = "grevik_find_" + std::to_string(getpid()) + ".ini";
  EXPECT_EQ(FindSettingsFile("  " + name + " "), name);  // found nowhere: the name itself
  // A name that already holds a path comes back with only its outer blanks removed.
  EXPECT_EQ(FindSettingsFile(" C:\\Srv\\Grevik.ini "), "C:\\Srv\\Grevik.ini");

  Write((dir_ / name).string(), "[SERVER]\n");
  // The environment variable "ini" names a folder to search, and the result is that folder, "/"
  // and the name.
  setenv("ini", dir_.c_str(), 1);
  EXPECT_EQ(FindSettingsFile(name), dir_.string() + "/" + name);

  const std::string beside = ProgramFolder() + name;
  Write(beside, "[SERVER]\n");
  EXPECT_EQ(FindSettingsFile(name), beside);  // the program folder comes first
  fs::remove(beside);
  // With both places gone, the search ends at the bare name again. The variable belongs to the
  // process, so it would otherwise reach later tests.
  unsetenv("ini");
  EXPECT_EQ(FindSettingsFile(name), name);
}

TEST_F(SettingsTest, IniFileNameIsTheProgramPathWithIni) {
  const std::string program = ProgramFileName();
  EXPECT_EQ(DefaultIniFileName(), program + ".ini");  // test_support has no extension
  EXPECT_EQ(IniFileName(), DefaultIniFileName());
  Write("[SERVER]\nTCPPort=1234\n");
  SetIniFileName(file_);
  // Without a file argument the reader uses the name set just before.
  EXPECT_EQ(ReadIniInteger("SERVER", "TCPPort", 0), 1234);
  // The name is shared by the process and this test's folder is about to be removed, so the
  // default is put back.
  SetIniFileName(DefaultIniFileName());
  EXPECT_EQ(IniFileName(), program + ".ini");
}

TEST(StartTimeTest, IsTakenOnceBeforeTheTests) {
  double start = StartTime();
  EXPECT_GT(start, 40000.0);  // after 2009
  EXPECT_LE(start, Now());
  // Exactly equal, so the value is stored once and not taken from the clock at each call.
  EXPECT_EQ(StartTime(), start);
}

}  // namespace
}  // namespace grevik
