/*
 * Writes settings files into a temporary folder and compares the texts that the settings check
 * builds from them. SettingsWarnings gives the values a start cannot use, and SettingsFilesText
 * says which file serves which sections. CheckSettings adds a listing of the keys with where each
 * value comes from, and a list of problems that also covers typos, absent folders and busy ports.
 * The fixture points both roles of SettingsFiles at one grevik.ini; tests that need two files move
 * files_.server before they call anything.
 */
#include "server/settings_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <filesystem>

#include "support/ini_cache.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using boost::asio::ip::tcp;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SettingsCheckTest : public ::testing::Test {
 protected:
  // Both roles get the same path, so the texts speak of "every section" and not of [SERVER] apart.
  // Path() is joined without a separator, so it has to end in one.
  SettingsCheckTest() { files_ = {folder_.Path() + "grevik.ini", folder_.Path() + "grevik.ini"}; }

  std::string ini() const { return files_.others; }

  TempFolder folder_;
  SettingsFiles files_;
};

// Each case lists its warnings in full and in the order of the check, which is not that of the
// file: TCPHost is reported before TCPPort=70000 although it stands below it. The first case pins
// values that are accepted: hexadecimal 0x1F, a signed +5 and a blank after the comma of an
// address list. Section names match in either case, and [httpserver] is reported as [HTTPServer].
TEST_F(SettingsCheckTest, WarnsAboutMissingFilesAndUnusableValues) {
  struct Case {
    const char* ini;  // nullptr: no file
    std::vector<std::string> warnings;
  } cases[] = {
      {"[SERVER]\r\nTCPPort=7799\r\nTCPHost=127.0.0.1, ::1\r\n[HTTPServer]\r\nBindingPort=0x1F\r\n"
       "[LOG]\r\nLEVEL=+5\r\n",
       {}},
      {nullptr, {"{ini}: not found; every section takes its defaults"}},
      {"[SERVER]\r\nTCPPort=abc\r\nKeepAliveTimeOut=10s\r\n",
       {"{ini}: [SERVER] TCPPort=abc: not a number; 0 applies",
        "{ini}: [SERVER] KeepAliveTimeOut=10s: not a number; 0 applies"}},
      {"[SERVER]\r\nTCPPort=70000\r\nTCPHost=127.0.0.1,localhost\r\n",
       {"{ini}: [SERVER] TCPHost=127.0.0.1,localhost: \"localhost\" is not an IP address; the "
        "command listener cannot open",
        "{ini}: [SERVER] TCPPort=70000: not a port (0 to 65535); the command listener cannot "
        "open"}},
      {"[httpserver]\r\nBindingIp=any\r\nKeepAlive=yes\r\n",
       {"{ini}: [HTTPServer] KeepAlive=yes: not a number; 0 applies",
        "{ini}: [HTTPServer] BindingIp=any: \"any\" is not an IP address; the HTTP listener "
        "cannot open"}},
      {"[appservice]\r\nServiceName=../x\r\nStartAfterInstall=on\r\n",
       {"{ini}: [appservice] ServiceName=../x: the name contains \"/\"; the service switches "
        "refuse it",
        "{ini}: [appservice] StartAfterInstall=on: not a number; 0 applies"}},
      {"[PellaroBlackList]\r\nDESK-9=yes\r\nDESK-8=1\r\n[appservice.Dependencies]\r\n"
       "1=redis server\r\n2=Spooler\r\n",
       {"{ini}: [PellaroBlackList] DESK-9=yes: not a number; the line is left out",
        "{ini}: [appservice.Dependencies] 1=redis server: the name contains a blank; the line "
        "is left out"}},
      // Values a start ignores anyway, or reads as text, are no warning.
      {"[general]\r\nMutexName=Local\\x\r\n[appservice]\r\nDescription=\r\n[Unknown]\r\nx=y\r\n"
       "[HTTPServer]\r\nBindingIp=\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // The cases share one path. Without the removal the nullptr case would read the file of the
    // case before it; removing a file that is not there is no error.
    std::filesystem::remove(ini());
    if (c.ini) folder_.Write("grevik.ini", c.ini);
    std::vector<std::string> expected;
    // Taken by value, because the placeholder is replaced in the string itself.
    for (std::string warning : c.warnings) {
      // "{ini}" is five characters long and must open each expected warning, since the replacement
      // goes by position and does not search.
      expected.push_back(warning.replace(0, 5, ini()));
    }
    EXPECT_EQ(SettingsWarnings(files_), expected);
  }
}

// Only the server file is written, so the other one counts as not found.
TEST_F(SettingsCheckTest, TwoFilesAreNamedWithWhatEachIsReadFor) {
  files_.server = folder_.Path() + "etc/grevik.ini";
  // BindingPort=1 stands in the file that is read for [SERVER] alone. It must not take effect,
  // which is why the listing below shows the default 7711.
  folder_.Write("etc/grevik.ini", "[SERVER]\r\nTCPPort=7799\r\n[HTTPServer]\r\nBindingPort=1\r\n");
  EXPECT_EQ(SettingsFilesText(files_), "Settings of [SERVER]: " + files_.server +
                                           "\nSettings of every other section: " + ini() +
                                           " (not found: defaults apply)");
  EXPECT_EQ(SettingsWarnings(files_),
            std::vector<std::string>{ini() +
                                     ": not found; every section but [SERVER] takes its defaults"});
  SettingsReport report = CheckSettings(files_, folder_.Path());
  EXPECT_TRUE(Contains(report.listing, "TCPPort=7799  (file)\n")) << report.listing;
  EXPECT_TRUE(Contains(report.listing, "BindingPort=7711  (default)\n")) << report.listing;
  // Searched for and not compared as a whole list, because this folder also lacks wwwroot, and
  // that is a problem of its own.
  EXPECT_NE(std::find(report.problems.begin(), report.problems.end(),
                      files_.server + ": [HTTPServer] is not read from this file"),
            report.problems.end());
}

TEST_F(SettingsCheckTest, CheckListsEveryKeyAndFlagsWhatWillNotWork) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor keeps it occupied, so the check's own
  // attempt to listen there has to fail.
  tcp::acceptor occupant(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const int busy = occupant.local_endpoint().port();
  // TCPPrt and [SERVR] are deliberate typos. BindingPort=0 keeps the exact problem list below
  // independent of whether the default HTTP port is taken on this machine.
  folder_.Write("grevik.ini",
                "[SERVER]\r\nTCPHost=127.0.0.1\r\nTCPPort=" + std::to_string(busy) +
                    "\r\nTCPPrt=1\r\nCommandKey=SECRET99\r\n[SERVR]\r\nx=1\r\n[HTTPServer]\r\n"
                    "BindingIp=127.0.0.1\r\nBindingPort=0\r\n[PellaroWhiteList]\r\n"
                    "DESK-1=1\r\n[Localization]\r\nCurrentLanguage=russian\r\n"
                    "[general]\r\nMutexName=Local\r\n");
  SettingsReport report = CheckSettings(files_, folder_.Path());
  // The literals are wrapped in std::string because a braced list in a range-for needs one element
  // type. Fragments with two lines also prove that the entry follows directly on its section
  // heading.
  for (const std::string& line :
       {"Settings: " + ini() + ", every section\n", std::string("[SERVER] read at start\n"),
        "TCPPort=" + std::to_string(busy) + "  (file)\n",
        std::string("KeepAliveTimeOut=0  (default)\n"),
        std::string("[PellaroWhiteList] read before every command\nDESK-1=1  (file)\n"),
        std::string("[PellaroBlackList] read before every command\n; no lines\n"),
        std::string("MutexName=Local  (file, no effect)\n"),
        std::string("CommandKey=(not shown)  (file)\n")}) {
    EXPECT_TRUE(Contains(report.listing, line)) << line << "\n" << report.listing;
  }
  // The line with "(not shown)" alone would not prove that the key is missing from the rest of the
  // listing.
  EXPECT_FALSE(Contains(report.listing, "SECRET99"));
  // The order is fixed: findings in the file come first, then what is missing in the folder, then
  // the listener. MutexName without effect is marked in the listing but is no problem. The end of
  // the last line is the system's own text for an occupied address.
  EXPECT_EQ(report.problems,
            (std::vector<std::string>{
                ini() + ": [SERVER] TCPPrt: unknown key (a typo?)",
                ini() + ": [SERVR]: unknown section (a typo?)",
                folder_.Path() + "wwwroot is missing: HTTP serves no files",
                folder_.Path() + "lng/russian.lng is missing: the window shows its built-in texts",
                "Command listener: 127.0.0.1:" + std::to_string(busy) + ": Address already in use",
            }));

  // Mended, the check passes.
  occupant.close();
  std::filesystem::create_directories(folder_.Path() + "wwwroot");
  folder_.Write("lng/russian.lng", "<x/>");
  // The same port is used again, now free, so the empty list below shows that the listener was
  // blocked by the occupant alone.
  folder_.Write("grevik.ini", "[SERVER]\r\nTCPHost=127.0.0.1\r\nTCPPort=" + std::to_string(busy) +
                                  "\r\n[HTTPServer]\r\nBindingPort=0\r\n[Localization]\r\n"
                                  "CurrentLanguage=russian\r\n");
  EXPECT_EQ(CheckSettings(files_, folder_.Path()).problems, std::vector<std::string>{});
}

// The access lists are checked line by line and never parsed into the settings readings, so
// that a long list costs no memory here; the problems stay the same, a list section in the
// file read only for [SERVER] included, in its place.
TEST_F(SettingsCheckTest, ListsAreCheckedWithoutBeingHeld) {
  // The file for [SERVER] gets a list section and a misspelt one. Both are problems for
  // CheckSettings but no warnings for SettingsWarnings.
  files_.server = folder_.Path() + "etc/grevik.ini";
  folder_.Write("etc/grevik.ini",
                "[SERVER]\r\nTCPPort=0\r\n[PellaroBlackList]\r\nDESK-1=1\r\n[SERVR]\r\n");
  std::string list = "[general]\r\nMutexName=Local\r\n[PellaroBlackList]\r\n";
  for (int i = 0; i < 1000; ++i) list += "DESK-" + std::to_string(i) + "=1\r\n";
  // DESK-X is the one unusable line after a thousand good ones. The lower-case heading then ends
  // the black list and starts the white list.
  list += "DESK-X=yes\r\n[pellarowhitelist]\r\nDESK-2=1\r\n";
  folder_.Write("grevik.ini", list);
  const std::string left_out =
      ini() + ": [PellaroBlackList] DESK-X=yes: not a number; the line is left out";
  EXPECT_EQ(SettingsWarnings(files_), std::vector<std::string>{left_out});
  const SettingsReport report = CheckSettings(files_, folder_.Path());
  // Only the first three are compared, as the missing wwwroot follows them. The unusable value
  // comes first, then the findings in the server file from top to bottom.
  EXPECT_EQ(std::vector<std::string>(report.problems.begin(), report.problems.begin() + 3),
            (std::vector<std::string>{
                left_out, files_.server + ": [PellaroBlackList] is not read from this file",
                files_.server + ": [SERVR]: unknown section (a typo?)"}));
  // A line that is left out at work is still listed, in its place in the file.
  EXPECT_TRUE(Contains(report.listing, "DESK-999=1  (file)\nDESK-X=yes  (file)\n"));
  EXPECT_TRUE(Contains(report.listing, "[PellaroWhiteList] read before every command\nDESK-2=1"));
  const auto readings = ParsedIniFile(ini());
  ASSERT_NE(readings, nullptr);
  for (const IniSections* sections : {&readings->profile, &readings->whole_file}) {
    for (const IniSection& section : *sections) {
      // The black list has 1001 lines, so one entry at most means they were not kept. [general]
      // has exactly one, hence the limit of 1 and not 0.
      EXPECT_LE(section.entries.size(), 1u) << section.name;
    }
  }
}

}  // namespace
}  // namespace grevik
