#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace grevik {

namespace {

std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawnp reports a program that cannot be executed as its own error, so a missing
// program is told from one that ran and failed.
// The program leads a process group of its own, so that a kill at the time limit also reaches
// what it started (a shell's sleep would otherwise hold the output open).
int Spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions,
          pid_t* pid, std::string* error) {
  if (argv.empty()) {
    *error = "no program given";
    return -1;
  }
  std::vector<char*> pointers = ArgumentPointers(argv);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  int code = posix_spawnp(pid, argv[0].c_str(), actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (code != 0) {
    *error = "can't run " + argv[0] + ": " + std::strerror(code);
    return -1;
  }
  return 0;
}

int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends data and keeps the last kKeptOutputBytes; trims seldom, so that a flood of output
// costs no more than a copy of the kept bytes now and then.
void KeepTail(std::string* out, const char* data, size_t size) {
  out->append(data, size);
  if (out->size() > 4 * kKeptOutputBytes) out->erase(0, out->size() - kKeptOutputBytes);
}

// Reads the pipe until it closes or the deadline passes; false at the deadline.
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::string* out) {
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    KeepTail(out, buffer, static_cast<size_t>(n));
  }
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  CommandResult result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.error = std::string("can't make a pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int spawned = Spawn(argv, &actions, &pid, &result.error);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool closed = ReadUntilClosed(pipe_fds[0], deadline, &result.output);
  close(pipe_fds[0]);
  if (result.output.size() > kKeptOutputBytes) {
    result.output.erase(0, result.output.size() - kKeptOutputBytes);
  }
  int status = 0;
  // The output closes when the program ends (or hands it to a child of its own); the wait
  // still keeps to the deadline.
  pid_t done = 0;
  while (closed && (done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    usleep(10000);
  }
  if (done != pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.error = argv[0] + " did not end within " + std::to_string(timeout.count()) + " ms";
    return result;
  }
  result.exit_code = ExitCodeOf(status);
  if (result.exit_code < 0) result.error = argv[0] + " was ended by a signal";
  return result;
}

}  // namespace grevik
