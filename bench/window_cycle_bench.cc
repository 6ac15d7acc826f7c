// The maintenance cycle with 1,000 registered clients and the operator window shown. The
// maintenance thread's share is the cycle with the window against the same cycle without one
// (the difference is what the window's view calls cost it); the window thread's share is
// applying one cycle's updates to the list. Without a connection list file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "locks/locks.h"
#include "null_connection.h"
#include "registry/clients.h"
#include "server/update_clients.h"
#include "support/settings.h"
#include "ui/main_window.h"

namespace grevik {
namespace {

constexpr int kClients = 1000;

// One offscreen application and settings without a connection list file, made once.
void Prepare() {
  static bool done = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "window_cycle_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    const auto ini = std::filesystem::temp_directory_path() / "grevik-window-bench.ini";
    std::ofstream(ini) << "[general]\r\nConnectListFile=\r\n";
    SetIniFileName(ini.string());
    return true;
  }();
  (void)done;
}

struct CycleServer {
  explicit CycleServer(OperatorView& view) : clients(view) {
    for (int i = 0; i < kClients; ++i) {
      connections.push_back(
          std::make_unique<NullConnection>("192.168.1." + std::to_string(i % 250)));
      TClientItem& client = clients.Add(connections.back().get());
      connections.back()->traffic_sink = nullptr;
      client.CompName = "DESK-" + std::to_string(i);
      client.Login = "user" + std::to_string(i);
      client.Project = 3;
      client.Module = 5;
      client.LastTime = client.RegTime;
    }
  }

  std::vector<std::unique_ptr<NullConnection>> connections;
  TClients clients;
  TLocks locks;
  MaintenanceCycle cycle{clients, locks, 0, false};
};

void BM_CycleWithoutWindow(benchmark::State& state) {
  Prepare();
  NullOperatorView view;
  CycleServer server(view);
  for (auto _ : state) server.cycle.UpdateClients(true);
}
BENCHMARK(BM_CycleWithoutWindow)->Unit(benchmark::kMillisecond);

void BM_CycleWithWindow(benchmark::State& state) {
  Prepare();
  MainWindow window;
  window.show();
  CycleServer server(window.view());
  window.Attach(&server.clients, &server.locks);
  for (auto _ : state) {
    server.cycle.UpdateClients(true);
    state.PauseTiming();
    window.ApplyUpdates();
    state.ResumeTiming();
  }
  window.Attach(nullptr, nullptr);
}
BENCHMARK(BM_CycleWithWindow)->Unit(benchmark::kMillisecond);

void BM_WindowAppliesOneCycle(benchmark::State& state) {
  Prepare();
  MainWindow window;
  window.show();
  CycleServer server(window.view());
  window.Attach(&server.clients, &server.locks);
  for (auto _ : state) {
    state.PauseTiming();
    server.cycle.UpdateClients(true);
    state.ResumeTiming();
    window.ApplyUpdates();
  }
  window.Attach(nullptr, nullptr);
}
BENCHMARK(BM_WindowAppliesOneCycle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grevik
