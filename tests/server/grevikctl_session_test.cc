// grevikctl session in a terminal (a pseudo-terminal here): completion of command words and
// request keys, history, help.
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

#include "server_process.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;
using testing::kDeadline;
using testing::ServerProcess;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// grevikctl session on a pseudo-terminal, with HOME (its history) in the server's folder.
class Terminal {
 public:
  Terminal(const ServerProcess& server) {
    const std::string program = std::string(GREVIK_BINARY_DIR) + "/grevikctl";
    const std::string port = std::to_string(server.port());
    const std::string home = server.folder();
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      setenv("HOME", home.c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(program.c_str(), program.c_str(), "--port", port.c_str(), "--helo",
            "COMPUTE=PTY-DESK&USER=tess", "session", static_cast<char*>(nullptr));
      _exit(127);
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
  ASSERT_TRUE(terminal.WaitFor("grevik> ")) << terminal.output();

  // Tab completes request keys ("Gro" to "GroupScheduleID="), the one command that begins
  // "LOCK_L", and the key of that command that begins "SCH".
  terminal.Type("LOCK Gro\t5&Roo\t7\r");
  ASSERT_TRUE(terminal.WaitFor("INT   1")) << terminal.output();
  terminal.Type("LOCK_L\tSCH\t0\r");
  ASSERT_TRUE(terminal.WaitFor("GROUPSCHEDULE")) << terminal.output();

  // Up arrow brings the last line back.
  terminal.Type("\x1b[A\r");
  ASSERT_TRUE(terminal.WaitFor("GROUPSCHEDULE", 2)) << terminal.output();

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

}  // namespace
}  // namespace grevik
