/*
 * The functions under test take no argument list: SetCommandLine stores one for the whole process,
 * and the switch, option, unknown-argument and help queries read it back. Each test therefore
 * stores its list first and queries afterwards, and a later list replaces the earlier one.
 * HelpText alone depends on its parameter, the program name.
 */
#include "service/command_line.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // The stored arguments outlive the fixture, so without this the next test in the process would
  // start with the last list of this one.
  ~CommandLineTest() override { SetCommandLine({}); }
};

TEST_F(CommandLineTest, SwitchesTakeAnyPrefixAndLetterCaseAnywhere) {
  struct Case {
    // One leading "-", "/" or "\" counts as the prefix and the rest must equal the word. "--stop"
    // leaves "-stop" and "-STOPPED" is longer than STOP, so neither is found.
    std::vector<std::string> args;
    const char* word;
    bool found;
    bool found_by_service_app;  // which knows only "-" and "/"
  } cases[] = {
      {{"-INSTALL"}, "INSTALL", true, true},     {{"/install"}, "INSTALL", true, true},
      {{"\\Install"}, "INSTALL", true, false},   {{"x", "y", "-stop"}, "STOP", true, true},
      {{"--stop"}, "STOP", false, false},        {{"stop"}, "STOP", false, false},
      {{"-STOPPED"}, "STOP", false, false},      {{"-"}, "STOP", false, false},
      {{"-uninstall"}, "INSTALL", false, false}, {{"/Silent", "-INSTALL"}, "SILENT", true, true},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(FindCmdLineSwitch(c.word), c.found) << c.args.front() << " " << c.word;
    EXPECT_EQ(FindServiceAppSwitch(c.word), c.found_by_service_app) << c.args.front();
  }
}

TEST_F(CommandLineTest, OptionsMatchWholeArguments) {
  SetCommandLine({"-DESKTOP", "--version"});
  EXPECT_TRUE(HasOption("--version"));
  EXPECT_FALSE(HasOption("--help"));
  // Options keep their letter case and both dashes, unlike the switches.
  SetCommandLine({"--HELP", "-help"});
  EXPECT_FALSE(HasOption("--help"));
}

TEST_F(CommandLineTest, UnknownArgumentsAreNamedAndHelpHasShortForms) {
  struct Case {
    std::vector<std::string> args;
    // Unknown arguments come back as typed and in order: "--bogus", "-START", "x" leaves "--bogus"
    // and "x".
    std::vector<std::string> unknown;
    bool help;
  } cases[] = {
      {{"-INSTALL", "/silent", "\\stop", "-Desktop", "-START", "/UNINSTALL"}, {}, false},
      {{"-INSTAL"}, {"-INSTAL"}, false},
      {{"--bogus", "-START", "x"}, {"--bogus", "x"}, false},
      {{"-h"}, {}, true},
      {{"-?"}, {}, true},
      {{"--help"}, {}, true},
      {{"-H", "/?"}, {"-H", "/?"}, false},
      {{"--version", "--check"}, {}, false},
      // The language switch takes any leading character.
      {{"+savelanguage", "-SAVELANGUAGE"}, {}, false},
      {{"savelanguage", "--install"}, {"savelanguage", "--install"}, false},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(UnknownArguments(), c.unknown) << c.args.front();
    EXPECT_EQ(WantsHelp(), c.help) << c.args.front();
  }
}

TEST_F(CommandLineTest, HelpNamesEverySwitchAndTheEnvironment) {
  const std::string help = HelpText("build/grevik");
  // rfind from position 0 can match only at the start, so this demands that the text begins with
  // the usage line.
  EXPECT_EQ(help.rfind("Usage: build/grevik [switch ...]\n", 0), 0u) << help;
  for (const char* word :
       {"-INSTALL", "-UNINSTALL", "-START", "-STOP", "-DESKTOP", "-SILENT", "-SAVELANGUAGE",
        "--help", "-h", "-?", "--version", "--check", "GREVIK_UNIT_DIR", "GREVIK_SYSTEMCTL_TIMEOUT",
        "GREVIK_SYSTEMCTL", "GREVIK_LOCK_DIR", "INVOCATION_ID", "NOTIFY_SOCKET", "DISPLAY"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace grevik
