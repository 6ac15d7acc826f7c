// Round trips of enciphered commands against a running server process, with one connection
// and with many, and the cost of the access check that runs before every command line.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/grevik_client.h"
#include "null_connection.h"
#include "registry/black_list_check.h"
#include "registry/clients.h"
#include "registry/operator_view.h"
#include "support/param_text.h"
#include "support/settings.h"

namespace grevik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Times synchronous request and reply pairs against a real server process, and the access check by
// a direct call. The first ConnectRegistered starts the process through Server(), so start-up
// falls before the timing loops; each benchmark thread then registers a connection of its own with
// HELO and sends one command at a time. BM_CheckThread needs no process: it builds the registry in
// memory from a settings file it writes itself.
constexpr GrevikClient::Timeout kReplyTimeout = 10s;

// The clock's tick count in the name keeps folders of successive calls and runs apart.
fs::path MakeTempFolder(const std::string& stem) {
  fs::path folder =
      fs::temp_directory_path() /
      (stem + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(folder);
  return folder;
}

// Binding to port 0 lets the system pick an unused port. The acceptor closes on return, which
// frees the port for the server to bind.
int FreeLoopbackPort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(
      io, {boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(0)});
  return acceptor.local_endpoint().port();
}

// build/grevik copied into a temporary folder beside its own settings file, so that its
// logs, traffic files, connection list and lock file stay there. Stopped with SIGTERM.
class ServerProcess {
 public:
  ServerProcess() : folder_(MakeTempFolder("grevik-bench")), port_(FreeLoopbackPort()) {
    fs::copy_file(fs::path(GREVIK_BINARY_DIR) / "grevik", folder_ / "grevik");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Spawn starts the program that reads it.
    std::ofstream(folder_ / "grevik.ini")
        << "[SERVER]\nTCPHost=127.0.0.1\nTCPPort=" << port_
        << "\n[HTTPServer]\nBindingIp=127.0.0.1\nBindingPort=" << FreeLoopbackPort()
        << "\n[LOG]\nLEVEL=3\nDEBUGLEVEL=0\n";
    Spawn();
    WaitUntilServing();
  }

  ~ServerProcess() {
    // The guard matters: kill with a pid of -1 would signal every process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // The folder may go only after the server has ended, since it keeps writing its files there.
      // The second wait reaps the killed child, which would otherwise stay a zombie.
      if (!WaitForExit(10s)) {
        kill(pid_, SIGKILL);
        WaitForExit(10s);
      }
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  int port() const { return port_; }

 private:
  void Spawn() {
    std::string program = (folder_ / "grevik").string();
    // The child gets just these three variables, not the caller's environment, so the developer's
    // shell cannot change the result.
    std::vector<std::string> environment = {"GREVIK_LOCK_DIR=" + folder_.string(),
                                            "PATH=/usr/bin:/bin", "LANG=C"};
    std::vector<char*> argv = {program.data(), nullptr};
    std::vector<char*> envp;
    // The pointers lead into the strings, so they are taken once the vector is complete; both it
    // and program must outlive posix_spawn. Each pointer array ends with a null.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child starts in its own folder, and its output is dropped so that it does not mix with
    // the benchmark report.
    posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, and leaves the pid
    // unspecified on failure, hence the reset to -1.
    if (error != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
  }

  // The server answers PING once its listener is up; a server that ended is an error.
  void WaitUntilServing() {
    // The 200 pauses of 50 ms add up to the 10 s of the message; time spent connecting or waiting
    // for a reply comes on top.
    for (int attempt = 0; attempt < 200; ++attempt) {
      int status = 0;
      // With WNOHANG the result is 0 while the child runs. A match means it has ended and been
      // reaped, so its pid is forgotten, as the system may reuse it. The status is the raw wait
      // value: exit code 1 shows as 256.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the server ended during start-up, status " +
                                 std::to_string(status));
      }
      try {
        // Each attempt uses a fresh client. A ClientError or an empty reply only means not ready
        // yet and leads to the next attempt.
        GrevikClient client;
        client.Connect("127.0.0.1", port_, 1s);
        if (client.Request("PING", "", true, 1s)) return;
      } catch (const ClientError&) {
      }
      std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("the server did not answer PING within 10 s");
  }

  // Polls every 10 ms and reaps the child when it has ended; false means it was still not reaped
  // at the limit.
  bool WaitForExit(std::chrono::milliseconds limit) {
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  fs::path folder_;
  int port_;
  pid_t pid_ = -1;
};

// One server for every round-trip benchmark; the static destructor stops it at exit.
ServerProcess& Server() {
  // A function static is built once even when 50 threads arrive together: the others wait until
  // the server answers. A run of BM_CheckThread alone never starts it.
  static ServerProcess server;
  return server;
}

std::string HeloParams(int thread) {
  return "&VERSION=2.3&COMPUTE=BENCH-" + std::to_string(thread) + "&USER=bench&PROJECT=3&MODULE=5";
}

// A registered client of its own per benchmark thread: every command also writes its traffic
// lines, as for a real workstation.
bool ConnectRegistered(benchmark::State& state, GrevikClient& client) {
  try {
    client.Connect("127.0.0.1", Server().port());
    std::optional<std::string> reply =
        client.Request("HELO", HeloParams(state.thread_index()), true, kReplyTimeout);
    // A reply without INT reads as 0 and so counts as a refusal.
    if (reply && GetInt(*reply, "INT", 0) > 0) return true;
    state.SkipWithError("HELO was refused or not answered");
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
  return false;
}

void BM_EncipheredPing(benchmark::State& state) {
  GrevikClient client;
  bool connected = ConnectRegistered(state, client);
  for (auto _ : state) {
    if (!connected) break;
    std::optional<std::string> reply = client.Request("PING", "", true, kReplyTimeout);
    if (!reply || GetStr(*reply, "STR") != "PONG") {
      state.SkipWithError("PING was not answered with PONG");
      break;
    }
  }
  // One item per iteration makes the reported item rate commands per second.
  state.SetItemsProcessed(state.iterations());
}
// Wall-clock time is used because a round trip is mostly waiting, which the CPU time of this
// process would not show.
BENCHMARK(BM_EncipheredPing)->Threads(1)->Threads(50)->UseRealTime();

void BM_EncipheredHelo(benchmark::State& state) {
  GrevikClient client;
  bool connected = ConnectRegistered(state, client);
  // Built before the loop, so only the exchange is timed. The connection is already registered, so
  // each timed HELO repeats a registration.
  std::string params = HeloParams(state.thread_index());
  for (auto _ : state) {
    if (!connected) break;
    std::optional<std::string> reply = client.Request("HELO", params, true, kReplyTimeout);
    if (!reply || GetInt(*reply, "INT", 0) <= 0) {
      state.SkipWithError("HELO was not answered with a client identifier");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncipheredHelo)->Threads(1)->Threads(50)->UseRealTime();

// A settings file with 20 enabled entries per list, none naming the client: the check looks
// the client up in both lists, its most common outcome.
void WriteAccessLists(const fs::path& file) {
  std::ofstream out(file);
  for (const char* section : {"PellaroWhiteList", "PellaroBlackList"}) {
    out << "[" << section << "]\n";
    for (int i = 1; i <= 20; ++i) {
      if (i % 2 == 0) {
        out << "10." << i << ".0.0=1\n";
      } else {
        out << "RECEPTION-" << section[7] << i << "=1\n";
      }
    }
  }
}

void BM_CheckThread(benchmark::State& state) {
  fs::path folder = MakeTempFolder("grevik-access");
  WriteAccessLists(folder / "grevik.ini");
  // Set before Refresh, which is given no path, so that the lists come from this file.
  SetIniFileName((folder / "grevik.ini").string());
  ServerState server_state;
  server_state.access_lists.Refresh();
  NullOperatorView view;
  TClients clients(server_state, view);
  NullConnection connection("192.168.5.20");
  clients.Add(&connection).CompName = "RECEPTION-7";
  for (auto _ : state) {
    // Read() is inside the loop, so fetching the current lists is part of the measured cost.
    if (!CheckThread(clients, connection, true, *server_state.access_lists.Read())) {
      state.SkipWithError("the client was refused");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
BENCHMARK(BM_CheckThread);

}  // namespace
}  // namespace grevik
