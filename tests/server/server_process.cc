#include "server_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace grevik::testing {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool PortAccepts(int port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  // The overload with an error code turns a refused connection into false instead of an exception,
  // as refusals are normal while the server starts.
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
                 error);
  return !error;
}

// The exit code once the process has ended (-1 after a signal); -2 while it runs.
int ExitCodeIfEnded(pid_t pid) {
  int status = 0;
  // A successful waitpid also reaps the child, so the exit code can be fetched only once; asking
  // again for the same pid gives -1.
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) return -2;
  if (done < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appending lets several runs in one folder share the output files without erasing each other's
// text.
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_APPEND;

// fork and exec, as posix_spawn cannot set a resource limit; the child makes only
// async-signal-safe calls. An ignored signal stays ignored across exec.
pid_t SpawnWithFileSizeLimit(const char* folder, char* const argv[], char* const env[],
                             rlim_t limit) {
  pid_t pid = fork();
  // Returns in the parent with the child's pid, or with -1 when fork failed; only the child goes
  // on below.
  if (pid != 0) return pid;
  const rlimit file_size{limit, limit};
  // By default this signal kills a process that exceeds the limit. Ignored, it lets the write fail
  // with an error the server can handle.
  signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &file_size) == 0 && chdir(folder) == 0) {
    int out = open("stdout.txt", kOutputFlags, 0644);
    int err = open("stderr.txt", kOutputFlags, 0644);
    if (out >= 0 && err >= 0 && dup2(out, 1) >= 0 && dup2(err, 2) >= 0) execve(argv[0], argv, env);
  }
  // Reached only when a step above failed, since execve does not return on success. _exit skips
  // the exit handlers and stream buffers copied from the test process.
  _exit(127);
}

// Records its arguments; fails with a systemctl-like message when fail-<verb> exists.
constexpr char kSystemctlStandIn[] = R"(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/systemctl.calls"
if [ -e "$dir/fail-$1" ]; then echo "Failed to $1 unit: Access denied" >&2; exit 1; fi
exit 0
)";

// Whether entry ("NAME=value") sets a variable that one of env names.
bool Overridden(std::string_view entry, const std::vector<std::string>& env) {
  for (const std::string& set : env) {
    // The "=" is part of the compared text, so a name does not match a longer one that begins with
    // it. For "DISPLAY=:0" name_end is 8, and "DISPLAY=" is compared. Each string in env must
    // contain "=": without it name_end wraps to 0 and any entry would match.
    size_t name_end = set.find('=') + 1;
    if (entry.substr(0, name_end) == std::string_view(set).substr(0, name_end)) return true;
  }
  return false;
}

}  // namespace

int FreeLoopbackPort() {
  // Below the kernel's ephemeral range (32768 on): a port the kernel hands out would also go to
  // the outgoing connections of the tests running beside, which could take it before the
  // server binds it.
  static std::minstd_rand random(std::random_device{}());
  boost::asio::io_context io;
  for (;;) {
    const auto port = static_cast<unsigned short>(20000 + random() % 12000);
    boost::asio::ip::tcp::acceptor acceptor(io);
    boost::system::error_code error;
    acceptor.open(boost::asio::ip::tcp::v4(), error);
    if (!error) acceptor.bind({boost::asio::ip::make_address("127.0.0.1"), port}, error);
    if (!error) return port;
  }
}

ServerProcess::ServerProcess(const std::string& extra_ini, const std::string& http_ini) {
  std::string pattern = (fs::temp_directory_path() / "grevik-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  fs::path program = fs::path(GREVIK_BINARY_DIR) / "grevik";
  std::error_code error;
  fs::create_hard_link(program, Path("grevik"), error);
  if (error) fs::copy_file(program, Path("grevik"));

  port_ = FreeLoopbackPort();
  http_port_ = FreeLoopbackPort();
  std::ofstream ini(Path("grevik.ini"), std::ios::binary);
  ini << "[SERVER]\r\nTCPHost=127.0.0.1\r\nTCPPort=" << port_ << "\r\n"
      << extra_ini << "[HTTPServer]\r\n"
      << http_ini << "BindingIp=127.0.0.1\r\nBindingPort=" << http_port_ << "\r\n"
      << "[LOG]\r\nname=" << Path(kServerLog) << "\r\nByMonthes=0\r\nByDays=0\r\nByHours=0\r\n";
  fs::create_directory(Path("units"));
  std::ofstream(Path("systemctl"), std::ios::binary) << kSystemctlStandIn;
  fs::permissions(Path("systemctl"), fs::perms::owner_all);
}

ServerProcess::~ServerProcess() {
  // pid_ is positive only for a server that was started and not stopped. If it has ended by
  // itself, this call reaps it and no kill is needed.
  if (pid_ > 0 && ExitCodeIfEnded(pid_) == -2) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  // The overload with an error code does not report failures by throwing, which a destructor must
  // not do.
  fs::remove_all(folder_, ignored);
}

// Does not store the pid, so the caller has to wait for the process, as Run does through WaitExit.
// The destructor looks only after the one Start began.
pid_t ServerProcess::Launch(const std::vector<std::string>& args,
                            const std::vector<std::string>& extra_env) const {
  std::vector<std::string> set = extra_env;
  for (const std::string& entry : {"GREVIK_LOCK_DIR=" + folder_, "GREVIK_UNIT_DIR=" + Path("units"),
                                   "GREVIK_SYSTEMCTL=" + Path("systemctl")}) {
    // A test's own value takes precedence; the defaults keep lock, units and systemctl calls
    // inside the folder.
    if (!Overridden(entry, extra_env)) set.push_back(entry);
  }
  // The desktop or service that runs the tests may have these set, which would change the kind of
  // run. A test that wants one passes it in extra_env.
  const std::vector<std::string> removed{
      "DISPLAY=", "WAYLAND_DISPLAY=", "INVOCATION_ID=", "NOTIFY_SOCKET="};
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) {
    // Inherited variables that are set anew are skipped, so no name appears twice with two values.
    if (!Overridden(*e, set) && !Overridden(*e, removed)) env_texts.emplace_back(*e);
  }
  env_texts.insert(env_texts.end(), set.begin(), set.end());
  std::vector<char*> env;
  // Pointers are taken only once env_texts is complete, as a growing vector may move its strings
  // and leave them dangling.
  for (std::string& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);

  std::string program = Path("grevik");
  std::vector<std::string> arg_texts = args;
  std::vector<char*> argv{program.data()};
  for (std::string& arg : arg_texts) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (file_size_limit_) {
    pid_t pid = SpawnWithFileSizeLimit(folder_.c_str(), argv.data(), env.data(), *file_size_limit_);
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added, so the change of folder must come first for the
  // relative output names to land in it.
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "stdout.txt", kOutputFlags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", kOutputFlags, 0644);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, and pid is valid only when it
  // returns 0.
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

int ServerProcess::Run(const std::vector<std::string>& args,
                       const std::vector<std::string>& env) const {
  return WaitExit(Launch(args, env));
}

bool ServerProcess::Start(const std::vector<std::string>& env) {
  pid_ = Launch(arguments_, env);
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!PortAccepts(port_)) {
    // Gives up early when the process has ended, so a failed start does not cost the whole
    // deadline.
    if (std::chrono::steady_clock::now() > deadline || ExitCodeIfEnded(pid_) != -2) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

int ServerProcess::Stop() {
  // Needs a server begun by Start and not yet stopped. Afterwards pid_ is -1, which kill would
  // take as every process it may signal.
  kill(pid_, SIGTERM);
  int code = WaitExit(pid_);
  pid_ = -1;
  return code;
}

int ServerProcess::WaitExit(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    int code = ExitCodeIfEnded(pid);
    if (code != -2) return code;
    if (std::chrono::steady_clock::now() > deadline) {
      // A process that outlives the deadline is killed and reaped, and gives -1, the same as one
      // ended by a signal.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string ServerProcess::FileText(const std::string& relative) const {
  std::ifstream file(Path(relative), std::ios::binary);
  std::ostringstream text;
  // A file that does not exist gives an empty string, so WaitForText can poll for one not yet
  // created, and a comparison with "" also holds for a missing file.
  text << file.rdbuf();
  return text.str();
}

bool ServerProcess::WaitForHttp() const {
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Probes the port from the constructor's own [HTTPServer] keys, so it suits tests that leave the
  // HTTP binding unchanged.
  while (!PortAccepts(http_port_)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

bool ServerProcess::WaitForText(const std::string& relative, const std::string& text) const {
  auto deadline = std::chrono::steady_clock::now() + kDeadline;
  // Reads the whole file again on each round, so a text written in several pieces is found once it
  // is complete.
  while (FileText(relative).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace grevik::testing
