/*
 * Checks how the program's language is chosen, applied and saved. The name comes from
 * CurrentLanguage in the settings file and leads to a .lng file in the lng folder; its texts then
 * answer GetText, with built-in texts filling the gaps. The settings file name is global state, so
 * the fixture points it into a temporary folder and puts it back afterwards.
 */
#include "i18n/tavrin_language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "i18n/text_table.h"
#include "log/log_test_util.h"
#include "platform/file_io.h"
#include "platform/program_file.h"
#include "support/ansi.h"
#include "support/settings.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using logtest::ReadFile;

class TavrinLanguageTest : public ::testing::Test {
 protected:
  TavrinLanguageTest() { SetIniFileName(ini_); }
  // Without this, later tests in the same process would go on using a path in a folder that has
  // been removed.
  ~TavrinLanguageTest() override { SetIniFileName(DefaultIniFileName()); }

  void WriteIni(const std::string& content) { ASSERT_TRUE(WriteWholeFile(ini_, content)); }
  void WriteLanguage(const std::string& name, const std::string& running) {
    std::filesystem::create_directories(folder_.Path() + "lng");
    ASSERT_TRUE(WriteWholeFile(
        folder_.Path() + "lng/" + name + ".lng",
        "<xml><resourcestrings><s000f6a22 value=\"" + running + "\"/></resourcestrings></xml>"));
  }

  TempFolder folder_;
  const std::string ini_ = folder_.Path() + "grevik.ini";
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  // Built before the constructor body sets the settings file name and before a test writes that
  // file, so the tests rely on the language being chosen at first use, not on construction. It
  // must stay below folder_, whose path it takes.
  TTavrinLanguage language_{folder_.Path()};
};

TEST_F(TavrinLanguageTest, WithoutLocalizationTheDefaultLanguageIsChosenAndWrittenBack) {
  WriteIni("[SERVER]\r\nTCPPort=1\r\n");
  // This first call makes the choice: it creates the lng folder and writes "default" to the
  // settings, leaving other sections as they were.
  EXPECT_EQ(language_.LanguageFileName(), folder_.Path() + "lng" + kPathDelimiter + "default.lng");
  EXPECT_TRUE(std::filesystem::is_directory(folder_.Path() + "lng"));
  EXPECT_EQ(ReadIniString("Localization", "CurrentLanguage", ""), "default");
  EXPECT_EQ(ReadIniString("SERVER", "TCPPort", ""), "1");
  EXPECT_EQ(GetText(kTextRunning), Cp1251FromUtf8("Запущена"));
  EXPECT_EQ(GetText(123), "");
}

TEST_F(TavrinLanguageTest, TheChosenFileTranslatesGetText) {
  WriteLanguage("en", "Running");
  // The spaces around the name must not become part of the file name.
  WriteIni("[Localization]\r\nCurrentLanguage=  en  \r\n");
  language_.TranslateWindow(nullptr);  // start-up's first choice, without a window
  EXPECT_EQ(language_.CurrentLanguage(), "en");
  EXPECT_EQ(GetText(kTextRunning), "Running");
  // en.lng holds only the running text, so this one falls back to the built-in Russian.
  EXPECT_EQ(GetText(kTextStopped), Cp1251FromUtf8("Остановлена"));
  EXPECT_EQ(ReadIniString("Localization", "CurrentLanguage", ""), "en");

  // A later choice replaces the whole table.
  WriteLanguage("de", "Gestartet");
  language_.SetLanguage("de");
  EXPECT_EQ(GetText(kTextRunning), "Gestartet");
  EXPECT_EQ(ReadIniString("Localization", "CurrentLanguage", ""), "de");
}

TEST_F(TavrinLanguageTest, NamesLeadingOutOfTheLanguageFolderAreRefused) {
  // "en.." has no separator and is still refused, so two dots are not accepted even at the end of
  // a name.
  for (const char* name : {"../en", "sub/en", "..\\en", "en.."}) {
    SCOPED_TRACE(name);
    // A new object for each name, since one that has already chosen would not show how the next
    // name is handled. The log is not cleared, but each message quotes its own name.
    TTavrinLanguage language(folder_.Path());
    WriteIni(std::string("[Localization]\r\nCurrentLanguage=") + name + "\r\n");
    EXPECT_EQ(language.LanguageFileName(), folder_.Path() + "lng" + kPathDelimiter + "default.lng");
    EXPECT_NE(log_.Text().find(std::string("Language \"") + name + "\" refused"),
              std::string::npos);
  }
}

TEST_F(TavrinLanguageTest, AnUnwritableSettingsFileIsLoggedAndTheLanguageStillApplies) {
  WriteLanguage("en", "Running");
  // The folder does not exist, so writing the choice fails while the language file itself stays
  // readable.
  SetIniFileName(folder_.Path() + "missing-folder/grevik.ini");
  language_.SetLanguage("en");
  EXPECT_EQ(GetText(kTextRunning), "Running");
  EXPECT_NE(log_.Text().find("SetLanguage: Unable to write to " + folder_.Path() +
                             "missing-folder/grevik.ini"),
            std::string::npos)
      << log_.Text();
}

TEST_F(TavrinLanguageTest, SaveLanguageWritesTheTableKeepingTheFilesTranslations) {
  WriteLanguage("en", "Running");
  WriteIni("[Localization]\r\nCurrentLanguage=en\r\n");
  // Nothing has asked for a language before this call, so saving has to make the choice first. The
  // saved file then also holds texts that en.lng lacked, ready to be translated.
  language_.SaveLanguage();
  std::string saved = ReadFile(folder_.Path() + "lng/en.lng");
  EXPECT_NE(saved.find("<s000f6a22 value=\"Running\" />"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<s000f6a2c value=\"" + Cp1251FromUtf8("Остановлена") + "\" />"),
            std::string::npos);
}

TEST(SaveLanguageSwitchTest, AnyOneLeadingCharacterAndAnyCase) {
  // Exactly one character, whichever it is, must stand before the word: "--SAVELANGUAGE" has one
  // too many and the bare word has none. The switch may come at any position, and letters after
  // the word rule it out.
  struct Case {
    std::vector<std::string> args;
    bool expected;
  } cases[] = {
      {{"/SAVELANGUAGE"}, true},
      {{"-savelanguage"}, true},
      {{"x", "+SaveLanguage"}, true},
      {{"SAVELANGUAGE"}, false},
      {{"--SAVELANGUAGE"}, false},
      {{"/SAVELANGUAGES"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasSaveLanguageSwitch(c.args), c.expected) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace grevik
