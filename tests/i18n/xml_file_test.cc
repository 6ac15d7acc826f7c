/*
 * Checks how a language file is loaded into an XmlDocument and written back as text, and when it
 * is refused. RoundTrip stores the content in a temporary file, loads it with NewXmlDocument and
 * returns the loader's answer together with XmlText of the document, so most checks compare whole
 * texts. The refusal test also looks for the reason in the captured log. XmlNestingExceeds is
 * tried directly on strings, without a file.
 */
#include "i18n/xml_file.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/xml_depth.h"
#include "platform/file_io.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

class XmlFileTest : public ::testing::Test {
 protected:
  // Loads content from a file; the document's text as it would be saved.
  std::string RoundTrip(const std::string& content, bool* readable) {
    // EXPECT rather than ASSERT, since ASSERT returns void and does not compile in a function that
    // returns a string.
    EXPECT_TRUE(WriteWholeFile(file_, content));
    XmlDocument doc;
    *readable = NewXmlDocument(doc, file_, kLanguageFileEncoding);
    return XmlText(doc);
  }

  TempFolder folder_;
  // Must stay below folder_: members are initialised in declaration order, and this one needs the
  // folder's path.
  const std::string file_ = folder_.Path() + "ru.lng";
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
};

// The bytes the files have always been written with: tab indents, CR LF, "<name />", texts
// where they stand, attribute and text escapes as before, Windows-1251 bytes untouched.
TEST_F(XmlFileTest, WritesTheFilesLayoutByteForByte) {
  const std::string in =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<!-- top -->\r\n<xml>\r\n"
      "  <!-- \xcf\xf0\xe8\xec\xe5\xf0 -->\r\n"
      "  <tform1 caption=\"A &amp; B &lt;C&gt; &quot;q&quot; 'a'\">\r\n"
      "    <listview><columns0 caption=\"x\"/><columns1/></listview>\r\n"
      "    <note>text &amp; more<b/>tail</note>\r\n"
      "    <only>just text</only>\r\n"
      "  </tform1>\r\n"
      "  <resourcestrings><s000f6a22 value=\"\xd0\xe0\xe1\xee\xf2\xe0\xe5\xf2\"/>"
      "</resourcestrings>\r\n</xml>\r\n";
  const std::string out =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
      "<!-- top -->\r\n"
      "<xml>\r\n"
      "\t<!-- \xcf\xf0\xe8\xec\xe5\xf0 -->\r\n"
      "\t<tform1 caption=\"A &amp; B &lt;C> &quot;q&quot; 'a'\">\r\n"
      "\t\t<listview>\r\n"
      "\t\t\t<columns0 caption=\"x\" />\r\n"
      "\t\t\t<columns1 />\r\n"
      "\t\t</listview>\r\n"
      "\t\t<note>text &amp; more<b />tail</note>\r\n"
      "\t\t<only>just text</only>\r\n"
      "\t</tform1>\r\n"
      "\t<resourcestrings>\r\n"
      "\t\t<s000f6a22 value=\"\xd0\xe0\xe1\xee\xf2\xe0\xe5\xf2\" />\r\n"
      "\t</resourcestrings>\r\n"
      "</xml>\r\n";
  bool readable = false;
  EXPECT_EQ(RoundTrip(in, &readable), out);
  EXPECT_TRUE(readable);
  // Saved again, the file stays as it is.
  EXPECT_EQ(RoundTrip(out, &readable), out);
}

TEST_F(XmlFileTest, ControlCharactersAndLineEnds) {
  XmlDocument doc;
  // No file is written beforehand, yet the load must succeed and supply a root; the expected text
  // shows it as <xml>.
  ASSERT_TRUE(NewXmlDocument(doc, file_, kLanguageFileEncoding));
  XmlNode& element = ChildElement(*doc.Root(), "Item");
  // The length 8 covers the literal exactly. In an attribute the tab and the control character
  // become numeric references and > stays as it is. The names Item and Value come out in lower
  // case.
  SetAttribute(&element, "Value", std::string("a\tb\x01\"<>&", 8));
  // Text follows other rules than an attribute: the tab and the quote stay, while > is escaped.
  element.children.push_back({XmlNode::Kind::kText, {}, "t\tu\x02<>\"", {}, {}});
  EXPECT_EQ(XmlText(doc),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<xml>\r\n"
            "\t<item value=\"a&#09;b&#01;&quot;&lt;>&amp;\">t\tu&#02;&lt;&gt;\"</item>\r\n"
            "</xml>\r\n");
  // Line ends in a file read as LF; in an attribute, whitespace reads as a blank.
  bool readable = false;
  // CR LF inside the attribute gives one blank, not two. In the text a lone CR counts as a line
  // end too and is saved as CR LF.
  EXPECT_EQ(RoundTrip("<xml><a v=\"1\r\n2\t3\">x\ry\r\nz</a></xml>", &readable),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<xml>\r\n"
            "\t<a v=\"1 2 3\">x\r\ny\r\nz</a>\r\n</xml>\r\n");
}

// A hostile file is refused before it is parsed: too deep, or too large.
TEST_F(XmlFileTest, DeepOrLargeFilesAreRefused) {
  // 300000 tags of three bytes make 900000 bytes, below the size limit of 1048576, so it is the
  // depth that refuses this file.
  std::string deep;
  for (int i = 0; i < 300000; ++i) deep += "<a>";
  // <xml> is itself the first level, so both loops start at 1: with a limit of 64 they add 63
  // elements and land exactly on it. The case that inserts <b> behind the five characters of <xml>
  // reaches 65.
  std::string deep_enough = "<xml>";
  for (int i = 1; i < kMaxLanguageFileDepth; ++i) deep_enough += "<a>";
  for (int i = 1; i < kMaxLanguageFileDepth; ++i) deep_enough += "</a>";
  deep_enough += "</xml>";
  // The attribute value alone has the permitted size; the markup around it takes the file over the
  // limit.
  const std::string large = "<xml><a v=\"" + std::string(kMaxLanguageFileBytes, 'x') + "\"/></xml>";
  const struct {
    std::string content;
    bool readable;
    const char* logged;
  } cases[] = {
      {deep, false, "elements nested deeper than 64; not used"},
      {deep_enough, true, ""},
      {deep_enough.substr(0, 5) + "<b>" + deep_enough.substr(5) + "</b>", false,
       "elements nested deeper than 64; not used"},
      {large, false, "larger than 1048576 bytes; not used"},
  };
  for (const auto& c : cases) {
    log_.Clear();
    bool readable = false;
    std::string text = RoundTrip(c.content, &readable);
    EXPECT_EQ(readable, c.readable) << c.content.size();
    EXPECT_NE(log_.Text().find(c.logged), std::string::npos) << log_.Text();
    if (!c.readable) {
      // A refused file leaves an empty root and nothing of its content.
      EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<xml />\r\n");
    }
  }
}

// Markup inside quotes, comments and CDATA adds no level. In the case with the unclosed quote, the
// rest of the text belongs to the value of x, so the depth stays at 2.
TEST(XmlDepthTest, CountsOnlyWhatAParserNests) {
  const struct {
    const char* xml;
    int depth;  // the least max_depth that the text does not exceed
  } cases[] = {
      {"", 0},
      {"<a/>", 1},
      {"<a/><b/><c/>", 1},
      {"<a><b/></a>", 2},
      {"<a><b></b><c><d/></c></a>", 3},
      {"<?xml version=\"1.0\"?><!-- <a><b><c> --><a/>", 1},
      {"<a><![CDATA[<b><c>]]></a>", 1},
      {"<!DOCTYPE a><a x=\"/>\" y='<b>'><c/></a>", 2},
      {"<a x=\"1\"/><b/>", 1},
      {"<a><b x=\"unclosed/></b></a>", 2},
      {"<a><b><c>", 3},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(XmlNestingExceeds(c.xml, c.depth)) << c.xml;
    // Together the two checks pin the exact depth: <a><b/></a> does not exceed 2 but exceeds 1.
    // Depth 0 has no smaller limit to try.
    if (c.depth > 0) {
      EXPECT_TRUE(XmlNestingExceeds(c.xml, c.depth - 1)) << c.xml;
    }
  }
}

}  // namespace
}  // namespace grevik
