/*
 * Runs the server in a folder of its own and checks how it writes and reads language files. One
 * test has the running server save its built-in texts and then looks at the saved file and at
 * grevik.ini. The other supplies a translation before the start and finds its text in the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server_process.h"
#include "support/ansi.h"

namespace grevik {
namespace {

using testing::kServerLog;
using testing::ServerProcess;

TEST(ProcessEntryLanguageTest, SaveLanguageSwitchWritesTheLanguageFileAfterStart) {
  ServerProcess server;
  server.set_arguments({"/savelanguage"});
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(server.WaitForText(kServerLog,
                                 "Language default saved to " + server.Path("lng/default.lng")));
  EXPECT_EQ(server.Stop(), 0);

  const std::string saved = server.FileText("lng/default.lng");
  EXPECT_TRUE(saved.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>")) << saved;
  // The file declares windows-1251, so the UTF-8 literal is converted before the bytes are
  // compared.
  EXPECT_NE(saved.find("<s000f6a22 value=\"" + Cp1251FromUtf8("Запущена") + "\" />"),
            std::string::npos);
  EXPECT_NE(server.FileText("grevik.ini").find("[Localization]\r\nCurrentLanguage=default\r\n"),
            std::string::npos)
      << server.FileText("grevik.ini");
}

TEST(ProcessEntryLanguageTest, TheHttpStateLineSpeaksTheChosenLanguage) {
  // The blanks around "en" are deliberate: the run must still find lng/en.lng.
  ServerProcess server(
      "[Localization]\r\nCurrentLanguage= en \r\n"
      "[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=0\r\n");
  std::filesystem::create_directory(server.Path("lng"));
  std::ofstream(server.Path("lng/en.lng"), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<xml><resourcestrings>"
         "<s000f6a22 value=\"Running\"/><s000f6a2c value=\"Stopped\"/></resourcestrings></xml>";
  ASSERT_TRUE(server.Start());
  // "Running" comes from s000f6a22 in the file written above.
  EXPECT_TRUE(server.WaitForText(kServerLog, "IdHTTPServer1 Running\r\n"));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(server.Path("lng/default.lng")));
}

}  // namespace
}  // namespace grevik
