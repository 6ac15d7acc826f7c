// What a start tells about its command line and settings, and "grevik --check", end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server_process.h"

namespace grevik {
namespace {

using testing::kServerLog;
using testing::ServerProcess;

// Plain substring search, so callers that need a whole line put its line end into the part they
// look for.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ProcessEntryCheckTest, MistakesOnTheCommandLineAndInTheSettingsAreTold) {
  // The extra text lands right below TCPPort in grevik.ini, so this key belongs to [SERVER]
  // without a header of its own.
  ServerProcess server("KeepAliveTimeOut=abc\r\n");
  // With one letter missing, the switch no longer asks for an installation, so the run goes on as
  // an ordinary server.
  server.set_arguments({"-INSTAL", "--bogus"});
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.WaitForText("stdout.txt", "Ready"));
  EXPECT_EQ(server.Stop(), 0);
  const std::string program = server.Path("grevik");
  // The order matters: the arguments as given, then the settings. The texts are joined and
  // compared with the whole of stderr.txt, so one more line or another order fails.
  const std::vector<std::string> warnings{
      "Warning: unknown argument \"-INSTAL\" ignored (" + program + " --help lists the switches)",
      "Warning: unknown argument \"--bogus\" ignored (" + program + " --help lists the switches)",
      "Warning: " + server.Path("grevik.ini") +
          ": [SERVER] KeepAliveTimeOut=abc: not a number; 0 applies"};
  std::string expected;
  for (const std::string& warning : warnings) expected += warning + "\n";
  EXPECT_EQ(server.FileText("stderr.txt"), expected);
  const std::string log = server.FileText(kServerLog);
  for (const std::string& warning : warnings) {
    // The log ends its lines with CRLF, while standard error uses a bare newline.
    EXPECT_TRUE(Contains(log, warning + "\r\n")) << warning << "\n" << log;
  }
}

TEST(ProcessEntryCheckTest, CheckReadsTheSettingsAsAStartWould) {
  struct Case {
    const char* ini;  // appended to the sound settings; nullptr: grevik.ini is a FIFO
    int exit_code;
    const char* problem;
  } cases[] = {
      {"", 0, nullptr},
      {"[SERVER]\r\nTCPPrt=1\r\n", 1, "[SERVER] TCPPrt: unknown key (a typo?)"},
      {nullptr, 1, "grevik.ini: not a regular file; every section but [SERVER] takes its defaults"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "FIFO");
    ServerProcess server;
    std::filesystem::create_directory(server.Path("wwwroot"));
    if (c.ini) {
      // Appending keeps the settings the constructor wrote. They end inside [LOG], so the second
      // case has to open [SERVER] again for its key.
      std::ofstream(server.Path("grevik.ini"), std::ios::app | std::ios::binary) << c.ini;
    } else {
      // mkfifo fails when the path exists, so the regular file goes first. Opening a FIFO for
      // reading normally blocks until a writer comes. An exit code of 1 therefore also shows that
      // the check does not hang; a hanging run would be killed at the deadline and give -1.
      std::filesystem::remove(server.Path("grevik.ini"));
      ASSERT_EQ(mkfifo(server.Path("grevik.ini").c_str(), 0644), 0);
    }
    // Run waits for the process to end, so both output files are complete when they are read
    // below.
    EXPECT_EQ(server.Run({"--check"}), c.exit_code);
    const std::string out = server.FileText("stdout.txt");
    const std::string err = server.FileText("stderr.txt");
    if (c.problem) {
      EXPECT_TRUE(Contains(err, c.problem)) << err;
      EXPECT_TRUE(Contains(err, "--check: ")) << err;
    } else {
      EXPECT_EQ(err, "");
      // The port is the one the constructor put into grevik.ini, which ties the printed value to
      // the file.
      EXPECT_TRUE(Contains(out, "TCPPort=" + std::to_string(server.port()) + "  (file)\n"));
      EXPECT_TRUE(Contains(out, "--check: the settings are fine\n")) << out;
    }
    // Nothing started: no log, no guard.
    EXPECT_FALSE(std::filesystem::exists(server.Path("boot.log")));
  }
}

}  // namespace
}  // namespace grevik
