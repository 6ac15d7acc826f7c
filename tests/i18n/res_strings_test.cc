/*
 * Checks the table of numbered texts and its language file: loading, saving and what happens to
 * damaged or unusual files. Loaded builds a table as the program does, with the built-in texts
 * first and the file's translations over them. Most tests write a file through the fixture, load
 * it and look up texts by number, or save it and compare bytes. File keys are "s" and a
 * hexadecimal number, so s00002710 is text 10000, and line breaks are stored as #13#10.
 */
#include "i18n/res_strings.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/default_texts.h"
#include "i18n/text_table.h"
#include "log/log_test_util.h"
#include "platform/file_io.h"
#include "support/ansi.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using logtest::ReadFile;

std::string Cp(const char* utf8) {
  return Cp1251FromUtf8(utf8);
}

// The table as a language load builds it: the product texts, then the file.
TResStrings Loaded(const std::string& file) {
  // The defaults have to go in first: the file replaces texts whose numbers are already in the
  // table and adds none, so loading into an empty table would drop its translations.
  TResStrings table;
  FillDefaultTexts(table);
  table.LoadFromFile(file);
  return table;
}

class ResStringsTest : public ::testing::Test {
 protected:
  // Uses EXPECT_TRUE because ASSERT_TRUE needs a function returning void; a failed write is
  // reported but the test goes on.
  std::string Write(const std::string& content) {
    EXPECT_TRUE(WriteWholeFile(file_, content));
    return file_;
  }

  TempFolder folder_;
  const std::string file_ = folder_.Path() + "en.lng";
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
};

// Texts keep the order in which they were first set: after 3, 1 and 3 again there are two entries,
// with 3 still in front and now reading "C". The entry 1000005 falls inside the deleted range.
TEST(NumberedTextsTest, SetReplacesInPlaceAndRangesGo) {
  TResStrings table;
  table.SetText(3, "c");
  table.SetText(1, "a");
  table.SetText(3, "C");
  table.SetText(1000005, "p");
  table.DeleteRange(1000000, 1099999);
  ASSERT_EQ(table.Strings().size(), 2u);
  EXPECT_EQ(table.Strings()[0].id, 3);
  EXPECT_EQ(table.TextOf(3), "C");
  EXPECT_EQ(table.TextOf(1000005), "");
  table.SetIBText(7, "x");
  // One Clear empties both lists, the resource strings and the IB strings.
  table.Clear();
  EXPECT_TRUE(table.Strings().empty());
  EXPECT_TRUE(table.IBStrings().empty());
}

TEST_F(ResStringsTest, HandWrittenCyrillicFileTranslatesWhatItNames) {
  // Upper-case names and a line break stored as text, as editors of the family's files write.
  Write(
      Cp("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
         "<xml>\r\n"
         "  <ResourceStrings>\r\n"
         "    <S000F6A22 VALUE=\"Работает\"/>\r\n"
         "    <s00002710 value=\"Вопрос#13#10Ответ\"/>\r\n"
         "    <s0000ffff value=\"не наш текст\"/>\r\n"
         "    <unknown value=\"x\"/>\r\n"
         "  </ResourceStrings>\r\n"
         "  <ibstrings><s1F value=\"ib#13#10text\"/></ibstrings>\r\n"
         "</xml>\r\n"));
  TResStrings table = Loaded(file_);
  EXPECT_EQ(table.TextOf(kTextRunning), Cp("Работает"));
  EXPECT_EQ(table.TextOf(kTextStopped), Cp("Остановлена"));
  EXPECT_EQ(table.TextOf(10000), Cp("Вопрос\r\nОтвет"));
  EXPECT_EQ(table.TextOf(10001), Cp("Информация"));
  EXPECT_EQ(table.TextOf(0xffff), "");  // the file adds no identifiers
  // 31 is the number of built-in texts; s0000ffff and unknown must not raise it. It changes when a
  // default text is added or removed.
  EXPECT_EQ(table.Strings().size(), 31u);
  // Unlike the resource strings, IB strings have no built-in entries here, so the file does add
  // them. The key s1F also shows that leading zeros are optional on reading.
  ASSERT_EQ(table.IBStrings().size(), 1u);
  EXPECT_EQ(table.IBStrings()[0].id, 0x1f);
  EXPECT_EQ(table.IBStrings()[0].text, "ib\r\ntext");
}

TEST_F(ResStringsTest, SaveLoadSaveGivesTheSameBytesAndKeepsTheFilesOwnContent) {
  Write(Cp(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
      "<xml><!-- переведено вручную -->"
      "<tform1 caption=\"Сервер\"><listview><columns0 caption=\"Компьютер\"/></listview></tform1>"
      "<resourcestrings><s000f6a22 value=\"Работает\"/></resourcestrings>"
      "<ibstrings><s00000020 value=\"a#13#10b\"/></ibstrings></xml>"));
  TResStrings table = Loaded(file_);
  table.SetText(10003, Cp("Сбой\r\nвсего"));
  ASSERT_TRUE(table.SaveToFile(file_));
  const std::string first = ReadFile(file_);
  // The second save starts from a table loaded from the first one's output, so any text changed by
  // writing or reading shows up as a byte difference.
  ASSERT_TRUE(Loaded(file_).SaveToFile(file_));
  EXPECT_EQ(ReadFile(file_), first);

  EXPECT_TRUE(first.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n")) << first;
  // The saved file keeps the comment and the window elements it had, takes the new text for 10003
  // (s00002713), and gains built-in texts it never named, such as s000f6a2c.
  for (const std::string& part :
       {Cp("<!-- переведено вручную -->"), Cp("<tform1 caption=\"Сервер\">"),
        Cp("<columns0 caption=\"Компьютер\" />"), Cp("<s000f6a22 value=\"Работает\" />"),
        Cp("<s000f6a2c value=\"Остановлена\" />"), Cp("<s00002713 value=\"Сбой#13#10всего\" />"),
        std::string("<s00000020 value=\"a#13#10b\" />"),
        std::string("<s0010c8d6 value=\"ALL\" />")}) {
    EXPECT_NE(first.find(part), std::string::npos) << part;
  }
  // Each CR LF contains one LF, so equal counts mean there is no LF on its own.
  EXPECT_EQ(CountOf(first, "\n"), CountOf(first, "\r\n"));
  EXPECT_EQ(Loaded(file_).TextOf(10003), Cp("Сбой\r\nвсего"));
}

TEST_F(ResStringsTest, SaveIntoANewFileWritesEveryText) {
  TResStrings table = Loaded(file_);
  // Replacing a text under an existing number adds no entry, so the list does not grow while the
  // loop walks it. The added line break makes each text depend on the #13#10 form surviving the
  // round trip.
  for (const TResString& item : table.Strings()) table.SetText(item.id, item.text + "\r\n+");
  ASSERT_TRUE(table.SaveToFile(file_));
  TResStrings again = Loaded(file_);
  ASSERT_EQ(again.Strings().size(), 31u);
  for (const TResString& item : table.Strings()) EXPECT_EQ(again.TextOf(item.id), item.text);
}

TEST_F(ResStringsTest, UnreadableFilesLeaveTheBuiltInTextsWithALogLine) {
  // In order: an empty file, one cut off inside a value, binary data with NUL bytes (hence the
  // explicit length 11), and one whose resourcestrings element is never closed.
  const std::string cases[] = {
      "",
      "<xml><resourcestrings><s000f6a22 value=\"Run",
      std::string("\x89PNG\r\n\x1a\n\0\0\0", 11),
      "<xml><resourcestrings><s000f6a22 value=\"Run\"/></xml>",
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    // Cleared on each round, or the message from an earlier file would satisfy the checks below.
    log_.Clear();
    Write(content);
    EXPECT_EQ(Loaded(file_).TextOf(kTextRunning), Cp("Запущена"));
    EXPECT_NE(log_.Text().find("Language file " + file_ + ": "), std::string::npos) << log_.Text();
    EXPECT_NE(log_.Text().find("; not used"), std::string::npos) << log_.Text();
    // Saving leaves a file it could not read alone: a translator's work is not overwritten.
    EXPECT_FALSE(Loaded(file_).SaveToFile(file_));
    EXPECT_EQ(ReadFile(file_), content);
  }
}

TEST_F(ResStringsTest, ReadablePartsOfOddFilesStillApply) {
  const std::string big(100 * 1024, 'x');
  Write("<xml><resourcestrings><s000f6a22 value=\"" + big +
        "\"/></resourcestrings><ibstrings><sZZ value=\"a\"/><s123456789 value=\"b\"/>"
        "<s10 value=\"c\"/><other/></ibstrings><strange attr=\"1\"/></xml>");
  TResStrings table = Loaded(file_);
  EXPECT_EQ(table.TextOf(kTextRunning), big);
  ASSERT_EQ(table.IBStrings().size(), 1u);
  EXPECT_EQ(table.IBStrings()[0].id, 0x10);
  // The three are sZZ, which has no hex digits, s123456789, whose nine digits are more than a
  // 32-bit number takes, and other, which lacks the form altogether. s10 is read as 0x10, that is
  // 16.
  EXPECT_EQ(CountOf(log_.Text(), "has no hexadecimal key; passed over"), 3) << log_.Text();
}

TEST_F(ResStringsTest, EncodingDeclarations) {
  // UTF-8 texts are converted once; other declarations are logged and read as they are.
  Write(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><resourcestrings>"
      "<s000f6a22 value=\"Работает\"/></resourcestrings></xml>");
  EXPECT_EQ(Loaded(file_).TextOf(kTextRunning), Cp("Работает"));
  // A byte order mark without a declaration is enough to have the file read as UTF-8.
  Write("\xEF\xBB\xBF<xml><resourcestrings><s000f6a22 value=\"Идёт\"/></resourcestrings></xml>");
  EXPECT_EQ(Loaded(file_).TextOf(kTextRunning), Cp("Идёт"));
  Write(
      "<?xml version=\"1.0\" encoding=\"koi8-r\"?><xml><resourcestrings>"
      "<s000f6a22 value=\"\xf2\"/></resourcestrings></xml>");
  // The byte must come through unchanged: koi8-r is not converted, only reported in the log.
  EXPECT_EQ(Loaded(file_).TextOf(kTextRunning), "\xf2");
  EXPECT_NE(log_.Text().find("encoding koi8-r read as windows-1251"), std::string::npos);
  // With neither mark nor declaration the bytes are taken as windows-1251 already.
  Write("<xml><resourcestrings><s000f6a22 value=\"\xf0\xe0\xe7\"/></resourcestrings></xml>");
  EXPECT_EQ(Loaded(file_).TextOf(kTextRunning), "\xf0\xe0\xe7");
}

}  // namespace
}  // namespace grevik
