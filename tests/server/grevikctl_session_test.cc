// grevikctl against a running server: a session in a terminal (a pseudo-terminal here) with
// completion, history, help and its immediate errors; the terminal's charset both ways; JSON
// output; the server's address from a settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/grevik_client.h"
#include "platform/codepage.h"
#include "server_process.h"
#include "support/param_text.h"
#include "workstation.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;
using testing::kDeadline;
using testing::ServerProcess;
using testing::Workstation;

const std::string kProgram = std::string(GREVIK_BINARY_DIR) + "/grevikctl";

// Sets the "NAME=value" entries in the environment of this (child) process.
void PutEnvironment(const std::vector<std::string>& env) {
  for (const std::string& entry : env) {
    const size_t equals = entry.find('=');
    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
  }
}

[[noreturn]] void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(kProgram.c_str(), argv.data());
  _exit(127);
}

struct CtlResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// grevikctl with these arguments, standard input empty, its output kept in the server's folder.
CtlResult RunCtl(const ServerProcess& server, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
  const std::string out = server.Path("ctl.out");
  const std::string err = server.Path("ctl.err");
  pid_t pid = fork();
  if (pid == 0) {
    PutEnvironment(env);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
    Exec(args);
  }
  CtlResult result;
  result.exit_code = ServerProcess::WaitExit(pid);
  result.out = server.FileText("ctl.out");
  result.err = server.FileText("ctl.err");
  return result;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// grevikctl session on a pseudo-terminal in a UTF-8 locale, with HOME (its history) in the
// server's folder; options go before "session".
class Terminal {
 public:
  explicit Terminal(const ServerProcess& server,
                    std::vector<std::string> options = {"--helo", "COMPUTE=PTY-DESK&USER=tess"}) {
    std::vector<std::string> args{"--port", std::to_string(server.port())};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("session");
    const std::vector<std::string> env{"HOME=" + server.folder(), "TERM=xterm", "LC_ALL=C.UTF-8"};
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      PutEnvironment(env);
      Exec(args);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }

  bool started() const { return pid_ > 0; }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(fd_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads until the screen output holds part count times; false at the deadline.
  bool WaitFor(const std::string& part, int count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (CountOf(output_, part) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, n);
    }
    return true;
  }

  // The exit code once the program ends; -1 at the deadline.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      char buffer[4096];
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(fd_, buffer, sizeof buffer) > 0) continue;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

TEST(GrevikctlSessionTest, CompletesCommandsAndKeysKeepsHistoryAndHelps) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  Terminal terminal(server);
  ASSERT_TRUE(terminal.started());
  // The prompt names the server, as redis-cli's does.
  ASSERT_TRUE(terminal.WaitFor("127.0.0.1:" + std::to_string(server.port()) + "> "))
      << terminal.output();

  // Tab completes request keys ("Gro" to "GroupScheduleID="), the one command that begins
  // "LOCK_L", and the key of that command that begins "SCH".
  terminal.Type("LOCK Gro\t5&Roo\t7\r");
  ASSERT_TRUE(terminal.WaitFor("INT   1")) << terminal.output();
  terminal.Type("LOCK_L\tSCH\t0\r");
  ASSERT_TRUE(terminal.WaitFor("REF1")) << terminal.output();

  // Up arrow brings the last line back.
  terminal.Type("\x1b[A\r");
  ASSERT_TRUE(terminal.WaitFor("REF1", 2)) << terminal.output();

  terminal.Type("help LOCK\r");
  ASSERT_TRUE(terminal.WaitFor("keys:    GroupScheduleID, RoomScheduleID, REF1, REF2, Schema"))
      << terminal.output();
  ASSERT_TRUE(terminal.WaitFor("answers: INT the lock ID"));

  // A command without a reply says it was sent.
  terminal.Type("UNLOCK ItemID=1\r");
  ASSERT_TRUE(terminal.WaitFor("(sent; UNLOCK gets no reply)")) << terminal.output();

  terminal.Type("BYE\r");
  EXPECT_EQ(terminal.Wait(), 0);
  std::ifstream history(server.Path(".grevikctl_history"));
  std::string saved((std::istreambuf_iterator<char>(history)), std::istreambuf_iterator<char>());
  // libedit writes a space as \040.
  EXPECT_NE(saved.find("LOCK_LIST\\040SCHEMA=0\n"), std::string::npos) << saved;
  EXPECT_EQ(server.Stop(), 0);
}

// Mistakes are told at once, before anything is sent (the reply timeout would show a wait);
// keys typed while a reply is awaited are not echoed but kept for the next line.
TEST(GrevikctlSessionTest, TellsMistakesAtOnceAndHoldsKeysTypedWhileWaiting) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  Terminal terminal(server, {"--timeout", "2000", "--helo", "COMPUTE=PTY-DESK&USER=tess"});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.output();

  const struct {
    const char* line;
    const char* said;
  } cases[] = {
      {"LOCKX A=1", "unknown command LOCKX; \"help\" lists the commands (not sent)"},
      {"LOCK GroupScheduleID=abc",
       "LOCK: GroupScheduleID=abc is not a whole number, so the server would take its default "
       "(not sent)"},
      {"lock groupschedulid=5", "LOCK: no key groupschedulid; \"help LOCK\" lists its keys"},
      {"LOCK 5&Schema=0", "LOCK: \"5\" is no KEY=VALUE pair"},
      {"LOCK2 Int1=1&Date1=1.5.2024", "LOCK2: Date1=1.5.2024 is not a number"},
      {"HELO COMPUTE=\xE6\x97\xA5&VERSION=2.3",
       "\"\xE6\x97\xA5\" has no form in Windows-1251, the server's code page (read as UTF-8)"},
      {"HELO COMPUTE=X", "HELO refused: VERSION is missing; the server registers only VERSION=2.3"},
      {"HELO COMPUTE=X&VERSION=2.2", "HELO refused: VERSION=2.2 is not 2.3"},
  };
  for (const auto& c : cases) {
    terminal.Type(std::string(c.line) + "\r");
    EXPECT_TRUE(terminal.WaitFor(c.said)) << c.line << "\n" << terminal.output();
  }
  // None of the locks was taken, and the workstation is still registered as it was.
  Workstation other(server.port(), "OTHER", "otto");
  EXPECT_EQ(other.Int("LOCK", "GroupScheduleID=5"), 1);
  EXPECT_EQ(other.Int("LOCK", "GroupScheduleID=0"), 2);

  // An unknown command sent raw waits out its timeout; keys typed meanwhile stay unseen.
  terminal.Type("raw LOCKX A=1\r");
  // Once the server has the line, grevikctl is waiting for its reply.
  ASSERT_TRUE(server.WaitForText("LOGS/PTY-DESK0001.log", " IN=LOCKX A=1"));
  terminal.Type("PIN");
  ASSERT_TRUE(
      terminal.WaitFor("(no reply within 2000 ms: the server answers no command it does not know)"))
      << terminal.output();
  terminal.Type("G\r");
  ASSERT_TRUE(terminal.WaitFor("STR   PONG")) << terminal.output();
  const std::string& output = terminal.output();
  EXPECT_GT(output.find("PIN"), output.find("(no reply within 2000 ms")) << output;
  terminal.Type("BYE\r");
  EXPECT_EQ(terminal.Wait(), 1);  // lines were refused
  EXPECT_EQ(server.Stop(), 0);
}

// The wire is Windows-1251: a Cyrillic name typed in UTF-8 is registered in Windows-1251, and
// what the server sends is shown in the terminal's charset (UTF-8 in the C locale).
TEST(GrevikctlSessionTest, ConvertsBetweenTheTerminalsCharsetAndWindows1251) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  Terminal terminal(server, {});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitFor("> ")) << terminal.output();
  terminal.Type("HELO VERSION=2.3&COMPUTE=DESK-Ж&USER=Ольга\r");
  ASSERT_TRUE(terminal.WaitFor("INT   1")) << terminal.output();
  terminal.Type("CONNECT_LIST\r");
  ASSERT_TRUE(terminal.WaitFor("Ольга")) << terminal.output();

  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  std::optional<std::string> list = client.Request("CONNECT_LIST", "", true);
  ASSERT_TRUE(list);
  const std::string record = ListItemOf(GetStr(*list, "STR"), "CONNECTIONS", 1);
  EXPECT_EQ(GetStr(record, "COMPNAME"), "DESK-\xC6");
  EXPECT_EQ(GetStr(record, "LOGIN"), "\xCE\xEB\xFC\xE3\xE0");

  const struct {
    std::vector<std::string> options;
    std::vector<std::string> env;
    std::string shown;
  } cases[] = {
      {{}, {"LC_ALL=C.UTF-8"}, "DESK-Ж"},
      {{}, {"LC_ALL=C", "LANG="}, "DESK-Ж"},
      {{"--charset", "CP1251"}, {"LC_ALL=C.UTF-8"}, "DESK-\xC6"},
      {{"--charset", "KOI8-R"}, {"LC_ALL=C.UTF-8"}, "\xEF\xCC\xD8\xC7\xC1"},  // Ольга
      // Arguments are typed in the terminal's charset too.
      {{"--helo", "COMPUTE=ПК&USER=Борис"}, {"LC_ALL=C.UTF-8"}, "ПК        Борис"},
      // JSON is UTF-8 whatever the terminal.
      {{"-o", "json", "--charset", "CP1251"}, {}, "\"COMPNAME\":\"DESK-Ж\",\"LOGIN\":\"Ольга\""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--port", std::to_string(server.port())};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("connections");
    CtlResult result = RunCtl(server, args, c.env);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.shown << "\n" << result.out;
  }
  EXPECT_EQ(RunCtl(server, {"--charset", "NO-SUCH", "ping"}).err,
            "grevikctl: --charset: unknown charset NO-SUCH (iconv -l lists them)\n"
            "Try grevikctl --help.\n");
  terminal.Type("BYE\r");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(server.Stop(), 0);
}

// Replies as JSON lines and tables, with one name per lock reference: REF1 and REF2 (Int1 and
// Int2 for interval locks); send --raw shows what the server wrote.
TEST(GrevikctlSessionTest, PrintsJsonLinesAndOneNamePerLockField) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  Workstation olga(server.port(), "SPA", "Ольга");
  ASSERT_EQ(olga.Int("LOCK", "GroupScheduleID=5&RoomScheduleID=7"), 1);
  ASSERT_EQ(olga.Int("LOCK2", "Int1=8&Int2=9&Date1=45000&Date2=45001&Schema=4"), 1);
  const std::string port = std::to_string(server.port());
  const std::string helo = "COMPUTE=CTL&USER=tess";

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {{"-o", "json", "send", "LOCK_LIST", "SCHEMA=0"},
       {"{\"SCHEMA\":\"0\",\"RID\":\"1\",\"TIME\":\"",
        "\",\"STR\":{\"LOCKS\":[{\"COMPNAME\":\"SPA\","
        "\"LOGIN\":\"Ольга\",",
        "\"REF1\":\"5\",\"REF2\":\"7\",\"CLIENTID\":\"1\"}]}}\n"},
       {"GROUPSCHEDULE", "ROOMSSCHEDULE"}},
      {{"-o", "json", "send", "--raw", "LOCK_LIST", "SCHEMA=0"},
       {"\"GROUPSCHEDULE\":\"5\",\"ROOMSSCHEDULE\":\"7\",\"REF1\":\"5\",\"REF2\":\"7\""},
       {}},
      {{"-o", "json", "send", "LOCK2_LIST", "SCHEMA=4"},
       {"\"Int1\":\"8\",\"Int2\":\"9\""},
       {"REF1"}},
      {{"-o", "json", "connections"},
       {"{\"ID\":\"1\",\"COMPNAME\":\"SPA\",\"LOGIN\":\"Ольга\","},
       {"connection(s)"}},
      // A refused lock: the INT line, then the holder, each its own JSON line.
      {{"-o", "json", "--helo", helo, "send", "LOCK", "GroupScheduleID=5&RoomScheduleID=7"},
       {"{\"INT\":\"2\",", "}\n{\"INT\":\"-1\",",
        "\"REF1\":\"5\",\"REF2\":\"7\",\"CLIENTID\":\"1\"}}\n"},
       {"GROUPSCHEDULE", "-- reply"}},
      {{"--helo", helo, "send", "LOCK", "REF1=5&REF2=7"},
       {"-- reply 2 of 2\n", "\nREF1  5\n",
        "\n  REF1        5\n  REF2        7\n  CLIENTID    1\n"},
       {"GROUPSCHEDULE", "ROOMSSCHEDULE"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--port", port};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CtlResult result = RunCtl(server, args, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(result.exit_code, 0) << c.args.back() << "\n" << result.err;
    for (const std::string& part : c.shown) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    }
    for (const std::string& part : c.not_shown) {
      EXPECT_EQ(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    }
  }
  EXPECT_EQ(server.Stop(), 0);
}

// --ini (or GREVIK_INI) finds the server by its settings file; --host and --port still win.
TEST(GrevikctlSessionTest, FindsTheServerByItsSettingsFile) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string port = std::to_string(server.port());
  auto ini = [&](const std::string& name, const std::string& text) {
    std::ofstream(server.Path(name)) << text;
    return server.Path(name);
  };
  const std::string all = ini("all.ini", "[SERVER]\nTCPHost=0.0.0.0\nTCPPort=" + port + "\n");
  const std::string listed = ini("listed.ini",
                                 "[server]\ntcphost=\"127.0.0.1\", 10.9.9.9\n"
                                 "tcpport=" +
                                     port + "\n");
  const std::string no_port = ini("no_port.ini", "[SERVER]\nTCPHost=127.0.0.1\n");
  const std::string bad_port = ini("bad_port.ini", "[SERVER]\nTCPPort=abc\n");
  const std::string other_port = ini("other_port.ini", "[SERVER]\nTCPPort=1\n");

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    std::string said;  // on standard output when 0, else on standard error
  } cases[] = {
      {{"--ini", all, "ping"}, {}, 0, "STR   PONG"},
      {{"--ini=" + listed, "ping"}, {}, 0, "STR   PONG"},
      {{"ping"}, {"GREVIK_INI=" + all}, 0, "STR   PONG"},
      {{"--ini", other_port, "--port", port, "ping"}, {}, 0, "STR   PONG"},
      {{"--ini", no_port, "ping"}, {}, 2, no_port + " has no [SERVER] TCPPort"},
      {{"--ini", bad_port, "ping"},
       {},
       2,
       "TCPPort of " + bad_port + " needs a number, not \"abc\""},
      {{"--ini", server.Path("none.ini"), "ping"}, {}, 2, "not found"},
      {{"-o", "yaml", "ping"}, {}, 2, "-o takes text or json, not \"yaml\""},
      {{"send", "NOPE"},
       {},
       2,
       "unknown command NOPE; \"help\" lists the commands (not sent; send --raw"},
  };
  for (const auto& c : cases) {
    CtlResult result = RunCtl(server, c.args, c.env);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.args.front() << "\n" << result.err;
    const std::string& text = c.exit_code == 0 ? result.out : result.err;
    EXPECT_NE(text.find(c.said), std::string::npos) << c.said << "\n" << text;
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace grevik
