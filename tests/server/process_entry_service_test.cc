// The process entry's service paths and the administrator's texts, end to end: each test runs
// build/grevik in a folder of its own with a recording stand-in for systemctl.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "server_process.h"
#include "support/version.h"

namespace grevik {
namespace {

using testing::kServerLog;
using testing::ServerProcess;

// HTTP on a port of its own, so that servers side by side all listen.
constexpr char kFreeHttpPort[] = "[HTTPServer]\r\nBindingIp=127.0.0.1\r\nBindingPort=0\r\n";

// Covers both outcomes for a dependency: Spooler reaches the unit's After and Requires lines,
// while the second entry contains "/" and is left out with a log line.
constexpr char kServiceIni[] =
    "[appservice]\r\nServiceName=Hotel\r\nDisplayName=Hotel server\r\nStartAfterInstall=1\r\n"
    "[appservice.Dependencies]\r\n1=Spooler\r\n2=../etc/passwd\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A datagram socket in the test's folder that plays systemd's notify socket.
class NotifySocket {
 public:
  // Create it before the server starts, so that the first message already has a receiver. Declared
  // after its ServerProcess, it is also closed before the folder, with the socket file in it, is
  // removed.
  explicit NotifySocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size - 1 characters into the zeroed struct keeps the terminating null. The
    // path has to fit that length, or the socket gets a shortened name.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // 100,000 microseconds, a tenth of a second: recv gives up that often, so WaitFor can look at
    // its deadline even when no message comes.
    timeval timeout{0, 100000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~NotifySocket() { close(fd_); }

  std::string env() const { return "NOTIFY_SOCKET=" + path_; }

  // Collects messages until one holds text; false at the deadline.
  bool WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + testing::kDeadline;
    // The search covers everything received so far, so a message collected by an earlier wait
    // counts at once. Successive waits therefore do not prove the order of the messages.
    while (!Contains(received_, text)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // One recv takes one datagram, and the newline keeps neighbouring messages apart. A timeout
      // gives -1 and adds nothing.
      if (n > 0) received_.append(buffer, static_cast<size_t>(n)).append("\n");
    }
    return true;
  }
  const std::string& received() const { return received_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string received_;
};

// A header is enough here, as the tests that use it need a unit file to exist, not a working unit.
void InstallUnit(const ServerProcess& server, const std::string& name) {
  std::ofstream(server.Path("units/" + name + ".service")) << "[Unit]\n";
}

TEST(ProcessEntryServiceTest, InstallWritesEnablesAndStartsTheUnitWithoutServing) {
  ServerProcess server(kServiceIni);
  // The upper-case switch without a silent switch, so the success text is expected on standard
  // output.
  EXPECT_EQ(server.Run({"-INSTALL"}), 0);
  EXPECT_EQ(server.FileText("stdout.txt"), "Service installed successfully\n");

  const std::string unit = server.FileText("units/Hotel.service");
  for (const std::string& line :
       {std::string("Description=Hotel server\n"), std::string("Type=notify\n"),
        "ExecStart=" + server.Path("grevik") + "\n", "WorkingDirectory=" + server.folder() + "\n",
        std::string("After=network-online.target Spooler.service\n"),
        std::string("Requires=Spooler.service\n")}) {
    EXPECT_TRUE(Contains(unit, line)) << line << unit;
  }
  // The start after installing is waited for.
  EXPECT_EQ(server.FileText("systemctl.calls"), "daemon-reload\nenable Hotel\nstart Hotel\n");

  const std::string log = server.FileText(kServerLog);
  for (const char* line :
       {"IS NOT DESKTOP \r\n", "Hotel add Dependency Spooler\r\n",
        "Hotel Dependency left out: ../etc/passwd (the name contains \"/\")",
        "Service installed successfully", "Hotel is running\r\n", "LOGGING SESSION FINISHED"}) {
    EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
  }
  // Neither the guard nor the main object.
  for (const char* line : {"Create Mutex", "TCPPort=", "UpdateClients"}) {
    EXPECT_FALSE(Contains(log, line)) << line;
  }
  EXPECT_FALSE(std::filesystem::exists(server.Path("ConnectList.txt")));
}

TEST(ProcessEntryServiceTest, SilentUninstallDisablesAndRemovesTheUnit) {
  ServerProcess server;
  InstallUnit(server, "GrevikService");
  // The other prefix and lower case on purpose; the silent switch is why standard output stays
  // empty.
  EXPECT_EQ(server.Run({"/uninstall", "-silent"}), 0);
  EXPECT_EQ(server.FileText("stdout.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(server.Path("units/GrevikService.service")));
  // An exact comparison, so the unit must be disabled before the reload, and nothing else may be
  // called.
  EXPECT_EQ(server.FileText("systemctl.calls"), "disable GrevikService\ndaemon-reload\n");

  // Nothing left to remove: told on standard error.
  EXPECT_EQ(server.Run({"-UNINSTALL"}), 1);
  EXPECT_EQ(server.FileText("stdout.txt"), "");
  // Output files are appended to by each run in the folder. Equality with this one message thus
  // also shows that the first, successful run wrote nothing to standard error.
  EXPECT_EQ(server.FileText("stderr.txt"),
            "Service \"GrevikService\" failed to uninstall with error: \"" +
                server.Path("units/GrevikService.service") + " does not exist\"\n");
}

TEST(ProcessEntryServiceTest, FailedInstallStepsLeaveNoUnitBehind) {
  // The cases stop the installation at different points: at a systemctl call, at writing the unit
  // file, and at the service name. {folder} stands for the test's folder, whose name is known only
  // at run time.
  struct Case {
    const char* ini;
    const char* fail_verb;
    const char* unit_folder;  // relative to the test's folder
    std::string error;
  } cases[] = {
      {"", "enable", "units",
       "systemctl enable GrevikService ended with exit code 1: Failed to enable unit: Access "
       "denied"},
      {"", "daemon-reload", "units",
       "systemctl daemon-reload ended with exit code 1: Failed to daemon-reload unit: Access "
       "denied"},
      {"", nullptr, "missing",
       "can't write {folder}/missing/GrevikService.service: No such file "
       "or directory"},
      {"[appservice]\r\nServiceName=../../etc/evil\r\n", nullptr, "units",
       "invalid service name \"../../etc/evil\": the name contains \"/\""},
  };
  for (const Case& c : cases) {
    ServerProcess server(c.ini);
    SCOPED_TRACE(c.error);
    if (c.fail_verb) std::ofstream(server.Path(std::string("fail-") + c.fail_verb));
    // An explicit GREVIK_UNIT_DIR replaces the one Launch would set. The folder "missing" is not
    // created, which makes writing the unit fail.
    EXPECT_EQ(server.Run({"-INSTALL"}, {"GREVIK_UNIT_DIR=" + server.Path(c.unit_folder)}), 1);
    std::string error = std::regex_replace(c.error, std::regex("\\{folder\\}"), server.folder());
    EXPECT_EQ(server.FileText("stdout.txt"), "");
    // After the settings' warning about a name the service switches refuse.
    EXPECT_TRUE(server.FileText("stderr.txt")
                    .ends_with("Service \"GrevikService\" failed to install with error: \"" +
                               error + "\"\n"))
        << server.FileText("stderr.txt");
    // Installing calls daemon-reload before enable, so a failure at enable comes late in the
    // sequence; the units folder must be empty even then.
    EXPECT_TRUE(std::filesystem::is_empty(server.Path("units")));
  }
}

// Stand-ins for systemctl: each records its arguments, then ends as its name says.
constexpr struct {
  const char* name;
  // The shell lines that follow the change into the script's own folder, so "calls" is written
  // there. $2 is the second argument: for "start GrevikService" the failing script prints "Job for
  // GrevikService.service failed."
  const char* script;
} kStandIns[] = {
    {"succeeds", "echo \"$*\" >> calls; exit 0"},
    {"fails",
     "echo \"$*\" >> calls; sleep 0.2; echo \"Job for $2.service failed.\" >&2; "
     "echo 'See \"systemctl status\" for details.' >&2; exit 1"},
    {"hangs", "echo \"$*\" >> calls; sleep 30"},
    {"floods",
     "echo \"$*\" >> calls; head -c 50000000 /dev/zero | tr '\\0' x; echo; "
     "echo 'Failed: the reason' >&2; exit 1"},
};

void WriteStandIns(const ServerProcess& server) {
  for (const auto& stand_in : kStandIns) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before it is made executable and run.
    std::ofstream(server.Path(stand_in.name)) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                                              << stand_in.script << "\n";
    std::filesystem::permissions(server.Path(stand_in.name), std::filesystem::perms::owner_all);
  }
}

TEST(ProcessEntryServiceTest, StartAndStopWaitForSystemctlAndTellItsOutcome) {
  struct Case {
    // "\\stop" is the argument \stop, a backslash prefix with a lower-case switch, which must work
    // like -STOP.
    const char* args;
    const char* stand_in;
    int exit_code;
    const char* out;  // standard output, then standard error
    const char* err;
    const char* log;  // the outcome's log line
  } cases[] = {
      {"-START", "succeeds", 0, "Service \"GrevikService\" started\n", "",
       "Service \"GrevikService\" START=True \r\n"},
      {"\\stop", "succeeds", 0, "Service \"GrevikService\" stopped\n", "",
       "Service \"GrevikService\" STOP=True \r\n"},
      {"-START", "fails", 1, "",
       "Service \"GrevikService\" not started: systemctl start GrevikService ended with exit "
       "code 1: Job for GrevikService.service failed. See \"systemctl status\" for details.\n",
       "Service \"GrevikService\" START=False \r\n"},
      {"-STOP", "hangs", 1, "",
       "Service \"GrevikService\" not stopped: systemctl stop GrevikService: {folder}/hangs did "
       "not end within 1000 ms\n",
       "Service \"GrevikService\" STOP=False \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + c.stand_in);
    // A new folder for each case, as the output files are compared as a whole and would otherwise
    // hold the texts of earlier cases.
    ServerProcess server;
    InstallUnit(server, "GrevikService");
    WriteStandIns(server);
    auto begin = std::chrono::steady_clock::now();
    // The timeout is given in seconds: 1 here appears as "1000 ms" in the message of the hanging
    // case.
    EXPECT_EQ(server.Run({c.args}, {"GREVIK_SYSTEMCTL=" + server.Path(c.stand_in),
                                    "GREVIK_SYSTEMCTL_TIMEOUT=1"}),
              c.exit_code);
    // The hanging script sleeps for 30 seconds, so ending within 10 shows that the wait was cut
    // short. The margin above the one-second timeout leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    EXPECT_EQ(server.FileText("stdout.txt"), c.out);
    EXPECT_EQ(server.FileText("stderr.txt"),
              std::regex_replace(c.err, std::regex("\\{folder\\}"), server.folder()));
    const std::string log = server.FileText(kServerLog);
    EXPECT_TRUE(Contains(log, c.log)) << log;
    // The outcome is logged before the session ends; no guard, no listener.
    EXPECT_LT(log.find(c.log), log.find("LOGGING SESSION FINISHED")) << log;
    EXPECT_FALSE(Contains(log, "Create Mutex"));
  }
}

TEST(ProcessEntryServiceTest, AFloodFromSystemctlKeepsOnlyItsLastWords) {
  ServerProcess server;
  WriteStandIns(server);
  // The flooding script writes 50,000,000 times "x" and a newline to standard output, then the
  // reason to standard error, and fails at the first systemctl call of the installation.
  EXPECT_EQ(server.Run({"-INSTALL"}, {"GREVIK_SYSTEMCTL=" + server.Path("floods")}), 1);
  const std::string err = server.FileText("stderr.txt");
  // Bounds the whole message, far below the 50 MB the script wrote.
  EXPECT_LT(err.size(), 5000u);
  // The newline between the flood and the reason has become a space, and the reason, which came
  // last, has survived the cut.
  EXPECT_TRUE(Contains(err, "xxx Failed: the reason\"\n")) << err.substr(err.size() - 100);
}

TEST(ProcessEntryServiceTest, StartsThatServeNothingBesideARunningServer) {
  ServerProcess server;
  // This server stays up through the test, while the runs below are separate processes in the same
  // folder. All of them append to the same output files, hence the searches instead of
  // comparisons.
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.WaitForText(kServerLog, "Server starting OK ..."));

  // Without the unit, STOP says so instead of starting a second server.
  EXPECT_EQ(server.Run({"-STOP"}), 1);
  EXPECT_TRUE(Contains(server.FileText("stderr.txt"),
                       "Service \"GrevikService\" is not installed (no " +
                           server.Path("units/GrevikService.service") + "): nothing to stop\n"));
  // "\INSTALL" takes the service way, but the install step does not read it.
  EXPECT_EQ(server.Run({"\\INSTALL"}), 1);
  EXPECT_TRUE(Contains(server.FileText("stderr.txt"), "installing takes -INSTALL or /INSTALL\n"));
  EXPECT_FALSE(std::filesystem::exists(server.Path("units/GrevikService.service")));
  // With the unit, a start outside systemd is no service run either.
  InstallUnit(server, "GrevikService");
  // Launch drops DISPLAY, INVOCATION_ID and NOTIFY_SOCKET from the inherited environment, so this
  // run sees neither a window system nor systemd.
  EXPECT_EQ(server.Run({}), 1);
  EXPECT_TRUE(Contains(server.FileText("stderr.txt"), "-DESKTOP runs the server here\n"));

  EXPECT_FALSE(std::filesystem::exists(server.Path("systemctl.calls")));
  // The other processes wrote beside the running server's log, and ended their sessions.
  const std::string others = server.FileText("LOG/grevik'(1).log");
  EXPECT_FALSE(Contains(others, "Create Mutex")) << others;
  EXPECT_FALSE(Contains(others, "TCPPort=")) << others;
  EXPECT_TRUE(Contains(others, "LOGGING SESSION FINISHED")) << others;
  // A clean end shows that the runs beside it left the first server working.
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ProcessEntryServiceTest, ServiceRunReportsReadyStatusAndStopping) {
  ServerProcess server(kFreeHttpPort);
  InstallUnit(server, "GrevikService");
  NotifySocket notify(server.Path("notify"));
  // INVOCATION_ID marks the run as started by systemd, and the notify address leads to the socket
  // above. Launch passes on both because they are given here, though it would drop inherited ones.
  ASSERT_TRUE(server.Start({"INVOCATION_ID=0123456789abcdef", notify.env()}));
  EXPECT_TRUE(notify.WaitFor("READY=1"));
  // The match stops before the HTTP port number; the next wait looks for the client count that
  // follows it.
  EXPECT_TRUE(notify.WaitFor("STATUS=commands on 127.0.0.1:" + std::to_string(server.port()) +
                             ", HTTP on 127.0.0.1:"));
  EXPECT_TRUE(notify.WaitFor("; 0 clients"));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(notify.WaitFor("STOPPING=1"));

  // Read after Stop, so that the lines written while shutting down are there as well.
  const std::string log = server.FileText(kServerLog);
  for (const char* line :
       {"Create Mutex", "IS NOT DESKTOP \r\n", "Server starting OK ...",
        "After SvcMgr.Application.CreateForm \r\n", "GrevikService is started\r\n", "Release Mutex",
        "LOGGING SESSION FINISHED"}) {
    EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
  }
  EXPECT_EQ(server.FileText("stdout.txt"), "");
}

// Three kinds of run meet an occupied command port. The windowless run and the service run must
// end with 1, the service also reporting the error as its status. The run with a window must stay
// up until it is stopped.
TEST(ProcessEntryServiceTest, ARunThatCannotBindEndsWithAFailureUnlessItHasTheWindow) {
  struct Case {
    const char* mode;
    bool service;
    bool window;  // runs on, showing the error
  } cases[] = {{"windowless", false, false}, {"service", true, false}, {"window", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ServerProcess server;
    boost::asio::io_context io;
    // Binds and listens on the server's port before the server starts, and lives to the end of the
    // loop body, so the port stays taken for the whole case.
    boost::asio::ip::tcp::acceptor occupant(io, {boost::asio::ip::make_address("127.0.0.1"),
                                                 static_cast<unsigned short>(server.port())});
    NotifySocket notify(server.Path("notify"));
    std::vector<std::string> env;
    if (c.service) {
      InstallUnit(server, "GrevikService");
      env = {"INVOCATION_ID=0123456789abcdef", notify.env()};
    }
    const std::string where = "(127.0.0.1:" + std::to_string(server.port()) + ")";
    const std::string error =
        "Command listener not opened: Could not bind socket. Address and port are already in "
        "use. " +
        where;
    if (c.window) {
      // Start only probes the port, and here the occupant accepts the connection. Its success says
      // nothing about the server, so the wait for the error text is what shows that the server got
      // that far.
      ASSERT_TRUE(server.Start({"DISPLAY=:0", "QT_QPA_PLATFORM=offscreen"}));
      EXPECT_TRUE(server.WaitForText("stderr.txt", error + "\nThe server runs on"));
      EXPECT_EQ(server.Stop(), 0);
      continue;
    }
    EXPECT_EQ(server.Run({}, env), 1);
    EXPECT_TRUE(Contains(server.FileText("stderr.txt"), error + "\n"))
        << server.FileText("stderr.txt");
    const std::string log = server.FileText(kServerLog);
    // The first mention of the address must come before the last end of a session. Without any
    // mention, find gives npos and the check fails.
    EXPECT_LT(log.find(where), log.rfind("LOGGING SESSION FINISHED")) << log;
    EXPECT_FALSE(Contains(log, "Server starting OK ..."));
    if (c.service) {
      // The process has ended by now, but its datagrams wait in the socket's queue and can still
      // be read.
      EXPECT_TRUE(notify.WaitFor("STATUS=" + error));
      // received() holds only what WaitFor has collected, so this check has to follow the wait for
      // the status.
      EXPECT_FALSE(Contains(notify.received(), "READY=1")) << notify.received();
    } else {
      EXPECT_FALSE(Contains(server.FileText("stdout.txt"), "Ready"));
    }
  }
}

TEST(ProcessEntryServiceTest, ForegroundRunTellsWhatItOpenedAndIgnoresSighup) {
  ServerProcess server(kFreeHttpPort);
  ASSERT_TRUE(server.Start());
  // Start returns as soon as the command port accepts, which may be before the banner is complete;
  // "Ready" is its last part checked here.
  ASSERT_TRUE(server.WaitForText("stdout.txt", "Ready"));
  const std::string banner = server.FileText("stdout.txt");
  // The expected text ends just before the HTTP port. The pattern below then asks for a port that
  // does not start with 0, with "Ready" on the next line.
  const std::string expected = "Grevik " + VersionText(FileProductVersion(server.Path("grevik"))) +
                               "\n" + "Settings: " + server.Path("grevik.ini") +
                               ", every section\n" + "Log: " + server.Path(kServerLog) + "\n" +
                               "Command listener: 127.0.0.1:" + std::to_string(server.port()) +
                               "\n" + "HTTP listener: 127.0.0.1:";
  EXPECT_EQ(banner.substr(0, expected.size()), expected) << banner;
  EXPECT_TRUE(std::regex_search(banner, std::regex("HTTP listener: 127.0.0.1:[1-9][0-9]*\nReady")))
      << banner;

  // The default action of SIGHUP ends a process, so the log line and the exit code 0 after Stop
  // show that the server handled it.
  kill(server.pid(), SIGHUP);
  EXPECT_TRUE(server.WaitForText(kServerLog, "SIGHUP received: ignored "));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(server.FileText("stderr.txt"), "");
}

TEST(ProcessEntryServiceTest, HelpAndVersionStartNothing) {
  ServerProcess server;
  for (const char* help : {"--help", "-h", "-?"}) {
    EXPECT_EQ(server.Run({help}), 0);
    EXPECT_TRUE(Contains(server.FileText("stdout.txt"), "Usage: " + server.Path("grevik")));
    // Later runs append to this file, so a text left from the previous switch would satisfy the
    // check for the next one.
    std::filesystem::remove(server.Path("stdout.txt"));
  }
  // --version wins over -INSTALL: only the version is printed, and the last check finds no unit.
  EXPECT_EQ(server.Run({"--version", "-INSTALL"}), 0);
  EXPECT_EQ(server.FileText("stdout.txt"),
            "Grevik " + VersionText(FileProductVersion(server.Path("grevik"))) + "\n");
  EXPECT_FALSE(std::filesystem::exists(server.Path("boot.log")));
  EXPECT_FALSE(std::filesystem::exists(server.Path("units/GrevikService.service")));
}

}  // namespace
}  // namespace grevik
