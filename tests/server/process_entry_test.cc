#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <optional>
#include <string>

#include "client/grevik_client.h"
#include "server_process.h"

namespace grevik {
namespace {

using testing::kServerLog;
using testing::ServerProcess;

constexpr char kMutexName[] = "Global\\PellaroTavrin";

TEST(ProcessEntryTest, StartsWithBothLogsAndEndsTheSessionOnSigterm) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(server.WaitForText(kServerLog, "Server starting OK ..."));
  EXPECT_EQ(server.Stop(), 0);

  // The start-up log records the start with the library defaults, and nothing after the
  // configured log took over.
  std::string boot = server.FileText("boot.log");
  EXPECT_NE(boot.find("LOGGING SESSION STARTED (3/0/49)"), std::string::npos) << boot;
  EXPECT_NE(boot.find("MODULE: " + server.Path("grevik")), std::string::npos) << boot;
  EXPECT_EQ(boot.find("Ininame="), std::string::npos) << boot;

  std::string log = server.FileText(kServerLog);
  const std::string ini = server.Path("grevik.ini");
  for (const std::string& line :
       {std::string("LOGGING SESSION STARTED (10/10/304)"), "Ininame=" + ini + "\r\n",
        "IniFileName=" + ini + "\r\n", std::string("Create Mutex: Name=") + kMutexName,
        std::string("IS DESKTOP \r\n"), std::string("TCPHost=127.0.0.1\r\n"),
        "TCPPort=" + std::to_string(server.port()) + "\r\n",
        std::string("Release Mutex: Name=") + kMutexName + " \r\n",
        std::string("LOGGING SESSION FINISHED")}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("CommandKey"), std::string::npos);
}

TEST(ProcessEntryTest, SecondInstanceEndsWithExitCode999) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());

  EXPECT_EQ(ServerProcess::WaitExit(server.Launch()), 999 & 255);
  // The first keeps the configured log file; the second writes beside it under another name.
  EXPECT_TRUE(server.WaitForText(
      "LOG/grevik'(1).log", std::string("Can't capture Mutex: Name=") + kMutexName + " -> Exit"));
  EXPECT_TRUE(server.WaitForText(kServerLog, "TCPPort="));
  // It tells who holds the guard, and still ends its log session.
  EXPECT_EQ(server.FileText("stderr.txt"),
            "Another server holds " + server.Path("Global_PellaroTavrin.lock") + " (process " +
                std::to_string(server.pid()) + "): this one ends (exit code 999)\n");
  EXPECT_NE(server.FileText("LOG/grevik'(1).log").find("LOGGING SESSION FINISHED"),
            std::string::npos);
  EXPECT_EQ(server.Stop(), 0);
}

// Sets environment variables for one scope (the launched server inherits them).
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    for (auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A window that refuses to close while clients are registered must not keep the
// administrator's stop from ending the program.
TEST(ProcessEntryTest, WithTheWindowSigtermEndsTheRunWhileAClientIsRegistered) {
  ServerProcess server;
  ASSERT_TRUE(server.Start({"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"}));
  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  ASSERT_TRUE(client.Request("HELO", "VERSION=2.3&COMPUTE=DESK-A&USER=anna", true));
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = server.FileText(kServerLog);
  EXPECT_EQ(log.find("RUNNING WITHOUT WINDOW"), std::string::npos) << log;
  EXPECT_NE(log.find("LOGGING SESSION FINISHED"), std::string::npos) << log;
}

TEST(ProcessEntryTest, ADisplayThatCannotBeOpenedLeavesTheServerWindowless) {
  ScopedEnvironment platform({{"QT_QPA_PLATFORM", ""}});
  unsetenv("QT_QPA_PLATFORM");
  ServerProcess server;
  ASSERT_TRUE(server.Start({"DISPLAY=:65000"}));
  EXPECT_TRUE(server.WaitForText(kServerLog, "Server starting OK ..."));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.FileText(kServerLog).find("RUNNING WITHOUT WINDOW"), std::string::npos);
}

}  // namespace
}  // namespace grevik
