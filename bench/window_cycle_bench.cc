// The maintenance cycle with 1,000 registered clients and the operator window shown. The
// maintenance thread's share is the cycle with the window against the same cycle without one
// (the difference is what the window's view calls cost it, also measured alone); the window
// thread's share is applying one cycle's updates to the list. Without a connection list file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "locks/locks.h"
#include "null_connection.h"
#include "protocol/server_state.h"
#include "registry/clients.h"
#include "server/maintenance_cycle.h"
#include "support/settings.h"
#include "ui/qt/main_window.h"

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
  explicit CycleServer(OperatorView& view) : clients(state, view) {
    for (int i = 0; i < kClients; ++i) {
      connections.push_back(
          std::make_unique<NullConnection>("192.168.1." + std::to_string(i % 250)));
      TClientItem& client = clients.Add(connections.back().get());
      state.traffic.Unbind(*connections.back());  // no traffic files
      client.CompName = "DESK-" + std::to_string(i);
      client.Login = "user" + std::to_string(i);
      client.Project = 3;
      client.Module = 5;
      client.LastTime = client.RegTime;
    }
  }

  ServerState state;
  std::vector<std::unique_ptr<NullConnection>> connections;
  TClients clients;
  TLocks locks{state};
  MaintenanceCycle cycle{clients, locks, 0, false};
};

void BM_CycleWithoutWindow(benchmark::State& state) {
  Prepare();
  NullOperatorView view;
  CycleServer server(view);
  for (auto _ : state) server.cycle.UpdateClients(true);
}
BENCHMARK(BM_CycleWithoutWindow)->Unit(benchmark::kMillisecond);

// The window shown over a server of kClients clients.
struct ShownWindow {
  ShownWindow() {
    window.show();
    window.Attach(&server.clients, &server.locks);
  }
  ~ShownWindow() { window.Attach(nullptr, nullptr); }

  MainWindow window;
  CycleServer server{window.view()};
};

void BM_CycleWithWindow(benchmark::State& state) {
  Prepare();
  ShownWindow shown;
  for (auto _ : state) {
    shown.server.cycle.UpdateClients(true);
    state.PauseTiming();
    shown.window.ApplyUpdates();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CycleWithWindow)->Unit(benchmark::kMillisecond);

// Only the view calls of one cycle, as the maintenance thread makes them.
void BM_ViewCallsOfOneCycle(benchmark::State& state) {
  Prepare();
  ShownWindow shown;
  OperatorView& view = shown.window.view();
  for (auto _ : state) {
    for (int i = kClients - 1; i >= 0; --i) {
      view.UpdateListBox(i, shown.server.clients.Item(i), false);
    }
    state.PauseTiming();
    shown.window.ApplyUpdates();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewCallsOfOneCycle)->Unit(benchmark::kMillisecond);

void BM_WindowAppliesOneCycle(benchmark::State& state) {
  Prepare();
  ShownWindow shown;
  for (auto _ : state) {
    state.PauseTiming();
    shown.server.cycle.UpdateClients(true);
    state.ResumeTiming();
    shown.window.ApplyUpdates();
  }
}
BENCHMARK(BM_WindowAppliesOneCycle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grevik
