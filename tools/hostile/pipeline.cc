// The pipelining workstation and the console's status question, beside the attacks that use
// them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "hostile.h"

namespace grevik::hostile {
namespace {

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// send may take only part of the text, so the rest is offered again until none is left.
// MSG_NOSIGNAL makes a connection closed by the server a false return instead of a SIGPIPE that
// would end the program.
bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// One GET of /api/status on a fresh connection, read to its end; the time in ms, or a
// negative number when it failed or took longer than 5 s.
double AskStatus(int port) {
  const auto start = Clock::now();
  const int fd = ConnectLoopback(port);
  if (fd < 0) return -1;
  // Limits each recv; one that runs out returns -1, which the got < 0 test below counts as a
  // failure.
  timeval patience{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  bool answered =
      SendAll(fd, "GET /api/status HTTP/1.1\r\nHost: grevik\r\nConnection: close\r\n\r\n");
  char buffer[4096];
  ssize_t got = 0;
  bool any = false;
  while (answered && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) any = true;
  ::close(fd);
  if (!answered || !any || got < 0) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// The reader runs before HELO is sent. HELO's answer counts among the replies, which is why
// callers start their own counts at 1.
Pipeline::Pipeline(int port, const std::string& name) : fd_(ConnectLoopback(port)) {
  if (fd_ < 0) throw std::runtime_error("cannot connect to the command port");
  reader_ = std::thread([this] { Read(); });
  Write("HELO &VERSION=2.3&COMPUTE=" + name + "&USER=" + name + PlainStamp() + "\n");
}

// The shutdown wakes the reader from a blocking recv, without which join could hang. The
// descriptor is closed only after the join, so that the reader cannot touch a reused number.
Pipeline::~Pipeline() {
  ::shutdown(fd_, SHUT_RDWR);
  reader_.join();
  ::close(fd_);
}

bool Pipeline::Write(std::string_view lines) {
  return !closed_ && SendAll(fd_, lines);
}

// The count is a total since the connection opened, not since the last call. HoldLocks, having
// written 3,000 locks and the HELO, waits for 1,000 replies and so leaves at most 2,001 under way.
bool Pipeline::WaitReplies(int64_t count, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  while (replies_ < count) {
    if (closed_ || Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void Pipeline::Read() {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    // Counts line ends rather than chunks, so a reply split between two recv calls counts once and
    // a two-line refusal counts twice.
    replies_ += std::count(buffer, buffer + got, '\n');
  }
  closed_ = true;
}

StatusWatch::StatusWatch(int http_port) : port_(http_port) {
  thread_ = std::thread([this] {
    while (!stop_) {
      // Set before the question, so the time of the answer is part of the 200 ms and not added to
      // it.
      const auto next = Clock::now() + std::chrono::milliseconds(200);
      const double ms = AskStatus(port_);
      if (ms < 0) {
        times_.timed_out = true;
      } else {
        times_.ms.push_back(ms);
        max_ms_ = std::max(max_ms_, ms);
      }
      SleepUntil(next);
    }
  });
}

StatusWatch::~StatusWatch() {
  Stop();
}

std::string StatusWatch::Stop() {
  stop_ = true;
  // The thread fills times_ and max_ms_ without a lock; they may be read only after this join. A
  // second call, from the destructor, finds nothing to join.
  if (thread_.joinable()) thread_.join();
  char max[32];
  std::snprintf(max, sizeof max, ", max %.0f", max_ms_);
  return times_.Text() + max;
}

}  // namespace grevik::hostile
