// A grevik process in a temporary folder of its own, for end-to-end tests: the program is
// linked (or copied) there beside a grevik.ini, and the process runs with that folder as its
// working folder and lock folder, its unit folder "units" and a stand-in for systemctl that
// records its arguments in "systemctl.calls" (and fails a verb when a file "fail-<verb>"
// exists), without a display or service manager; its standard output and error are appended
// to "stdout.txt" and "stderr.txt". Every wait is bounded by a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grevik::testing {

// A loopback port free now, outside the range the kernel picks ports from.
int FreeLoopbackPort();

inline constexpr std::chrono::milliseconds kDeadline{20000};

class ServerProcess {
 public:
  // The settings: SERVER on 127.0.0.1 at a free port, then extra_ini (lines before its first
  // section header still belong to SERVER), then HTTPServer with the lines of http_ini and
  // 127.0.0.1 at another free port, then the log in LOG/grevik.log.
  explicit ServerProcess(const std::string& extra_ini = "", const std::string& http_ini = "");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Files the process writes stop at this many bytes: writes past it fail (EFBIG, the signal
  // ignored) as on a full disk. Applies to the next Launch.
  void set_file_size_limit(uint64_t bytes) { file_size_limit_ = bytes; }

  // Starts a process of the program in the folder, with these arguments and further
  // "NAME=value" environment entries.
  pid_t Launch(const std::vector<std::string>& args = {},
               const std::vector<std::string>& env = {}) const;
  // Launches and waits for the exit code.
  int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;
  // Arguments after the program name for Start.
  void set_arguments(std::vector<std::string> args) { arguments_ = std::move(args); }
  // Launches the server and waits until its port accepts; false when it does not.
  bool Start(const std::vector<std::string>& env = {});
  // SIGTERM, then the exit code; -1 when it had to be killed.
  int Stop();
  // The exit code of a launched process (-1 after a kill at the deadline or a signal).
  static int WaitExit(pid_t pid);

  int port() const { return port_; }
  int http_port() const { return http_port_; }
  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& relative) const { return folder_ + "/" + relative; }
  std::string FileText(const std::string& relative) const;
  // Polls the file until it holds text; false at the deadline.
  bool WaitForText(const std::string& relative, const std::string& text) const;
  // Polls until the HTTP port accepts (it opens after the command port); false at the deadline.
  bool WaitForHttp() const;

 private:
  std::string folder_;
  int port_ = 0;
  int http_port_ = 0;
  pid_t pid_ = -1;
  std::optional<uint64_t> file_size_limit_;
  std::vector<std::string> arguments_;
};

// The server's configured log.
inline constexpr char kServerLog[] = "LOG/grevik.log";

}  // namespace grevik::testing
