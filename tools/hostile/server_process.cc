// The server under attack: a copy of build/grevik in a temporary folder of its own (settings,
// logs, traffic files and the connection list all land there), started and stopped by signal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "hostile.h"

namespace grevik::hostile {
namespace {

namespace fs = std::filesystem;

// A loopback port nobody listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves port 0, which makes bind choose an unused port; getsockname then
  // reads back which one, in network byte order.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string ReadAll(const fs::path& path) {
  // A file that cannot be opened reads as empty text, not as an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sample with each key's first "key=" line replaced.
std::string WithSettings(const std::string& sample, const ServerProcess::Settings& settings) {
  std::string text;
  std::istringstream lines(sample);
  std::map<std::string, bool> done;
  for (std::string line; std::getline(lines, line);) {
    // Lines are split at \n and joined again with \r\n, so either line ending in the sample comes
    // out the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string key = line.substr(0, line.find('='));
    auto setting = settings.find(key);
    // The '=' test is needed because a line without one yields the whole line as its key. With
    // LEVEL set to 3, the first "LEVEL=1" becomes "LEVEL=3", while a bare "LEVEL" or a second
    // "LEVEL=1" stays. A key that the sample lacks is not added.
    if (line.find('=') != std::string::npos && setting != settings.end() && !done[key]) {
      line = key + "=" + setting->second;
      done[key] = true;
    }
    text += line + "\r\n";
  }
  return text;
}

}  // namespace

ServerProcess::ServerProcess(const Options& options, const Settings& settings)
    : grevik_(options.grevik) {
  std::string folder = (fs::temp_directory_path() / "grevik-hostile.XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
  if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = folder;
  port_ = FreePort();
  http_port_ = FreePort();
  Settings all = {{"TCPHost", "127.0.0.1"},
                  {"TCPPort", std::to_string(port_)},
                  {"BindingIp", "127.0.0.1"},
                  {"BindingPort", std::to_string(http_port_)},
                  {"LEVEL", "3"},
                  {"DEBUGLEVEL", "0"}};
  // The caller's settings go in last and so win over the defaults above, ports included.
  for (const auto& [key, value] : settings) all[key] = value;
  // The temporary stream closes at the end of this statement, so the file is complete before Start
  // can run the server.
  std::ofstream(fs::path(folder_) / "grevik.ini", std::ios::binary)
      << WithSettings(ReadAll(options.settings), all);
  fs::copy_file(grevik_, fs::path(folder_) / "grevik");
}

ServerProcess::~ServerProcess() {
  // The server must be gone first, since it writes into the folder that is removed next.
  Stop();
  std::error_code ignored;
  // With an error code, a failed removal is reported there instead of thrown out of the
  // destructor.
  fs::remove_all(folder_, ignored);
}

void ServerProcess::Start() {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves by _exit, so the parent's exit handlers and buffered output are not run a
    // second time.
    if (::chdir(folder_.c_str()) != 0) ::_exit(126);
    ::setenv("GREVIK_LOCK_DIR", folder_.c_str(), 1);
    const int out = ::open("server.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl("./grevik", "grevik", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Kept before the wait, so that Stop can still end a server that misses the deadline.
  pid_ = pid;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    RawConnection probe;
    if (probe.Open(port_)) return;
    // This call also reaps the ended child; pid_ is cleared so that Stop does not signal a number
    // the system may reuse.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = 0;
      throw std::runtime_error("grevik ended during start-up; see " + folder_ + "/server.out");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("grevik did not listen within 30 s");
}

void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // waitpid gives 0 only while the child still runs; reaping it, or an error, ends the loop. After
  // 30 s SIGKILL, which cannot be caught, makes the blocking wait end.
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = 0;
}

int64_t ServerProcess::ResidentBytes() const {
  if (pid_ <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    // The value is in kB: "VmRSS:  5120 kB" gives 5120 * 1024 = 5242880, as stoll skips the blanks
    // and stops at the unit.
    return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

std::vector<std::string> ServerProcess::LinesOfFiles(std::string_view part) const {
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    // The text is looked for in the whole path, so the temporary folder's own name can match too.
    if (!entry.is_regular_file() || entry.path().string().find(part) == std::string::npos) {
      continue;
    }
    const std::string text = ReadAll(entry.path());
    size_t start = 0;
    // Running to i == size closes a last line that has no line end. Empty lines are dropped, so
    // "a\r\n\r\nb" gives "a" and "b".
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

bool RawConnection::Open(int port) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return true;
  }
  Close();
  return false;
}

bool RawConnection::Write(std::string_view text) {
  while (fd_ >= 0 && !text.empty()) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into a
    // false result instead of a SIGPIPE that would end this process.
    const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<size_t>(sent));
  }
  return fd_ >= 0;
}

void RawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace grevik::hostile
