// One connection list export with 1,000 registered clients of about 500-byte records, file
// written: as after a HELO (one record new since the last export), as in a quiet maintenance
// cycle (nothing changed; also with the CONNECT_LIST log line written, to a log that discards
// it, so only the formatting counts) and with every record's LASTTIME changed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "log/log.h"
#include "null_connection.h"
#include "protocol/registry_lock.h"
#include "protocol/server_state.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "registry/connect_list.h"
#include "support/settings.h"

namespace grevik {
namespace {

// Run registers the clients in memory, makes one untimed export as the starting point, then times
// ExportConnectList after the kind of change it was asked for. The changes are made with the clock
// paused, so only the export is measured. The registry lock is held from before the first export
// to the end of Run. The benchmarks differ only in the change and the log level.
constexpr int kClients = 1000;

struct ExportServer {
  // The tables take state and view, so both are declared before clients. Being declared last,
  // clients is also destroyed first, while the connections it was given still exist.
  ExportServer() : clients(state, view) {
    const auto folder = std::filesystem::temp_directory_path() / "grevik-connect-list-bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "grevik.ini")
        << "[general]\r\nConnectListFile=" << (folder / "ConnectList.txt").string() << "\r\n";
    SetIniFileName((folder / "grevik.ini").string());
    for (int i = 0; i < kClients; ++i) Register(i);
  }

  void Register(int i) {
    connections.push_back(std::make_unique<NullConnection>("192.168.1." + std::to_string(i % 250)));
    TClientItem& client = clients.Add(connections.back().get());
    state.traffic.Unbind(*connections.back());  // no traffic files
    client.CompName = "RECEPTION-DESK-" + std::to_string(i);
    client.Login = "front.office.user" + std::to_string(i);
    client.Project = 3;
    client.Module = 5;
    client.ObjName =
        "Hotel Bellevue am See, front office, ground floor, reception desk " + std::to_string(i);
    client.ModuleFileName =
        "C:\\Program Files (x86)\\Hotel Management\\Front Office\\Bin\\"
        "FrontOffice.Reception.Module" +
        std::to_string(i) + ".exe";
    client.ModuleVersion = "4.12.7." + std::to_string(i);
    client.FileVersion = "4.12.7.2031";
    client.LastTime = client.LastAliveTime = client.FirstAliveTime = client.RegTime;
  }

  ServerState state;
  NullOperatorView view;
  std::vector<std::unique_ptr<NullConnection>> connections;
  TClients clients;
};

enum class Change { kNone, kOneNew, kAllTouched };

void Run(benchmark::State& state, Change change, int log_level) {
  ExportServer server;
  aTLogNull log;
  log.SetMessageLevel(static_cast<int8_t>(log_level));
  aTLog* previous = SetGlobalLog(&log);
  std::lock_guard lock(server.state.registry_lock);
  // Without this export the first timed one would find all 1,000 records new.
  ExportConnectList(server.clients);
  int next = kClients;
  for (auto _ : state) {
    if (change == Change::kOneNew) {
      state.PauseTiming();
      // The client is removed before its connection is destroyed, because the registry was given a
      // raw pointer to it. One leaves and one joins, so the count stays at 1,000; numbering goes
      // on from 1000, so no name returns.
      server.clients.DisconnectClient(server.connections.front().get(), false);
      server.connections.erase(server.connections.begin());
      server.Register(next++);
      state.ResumeTiming();
    } else if (change == Change::kAllTouched) {
      state.PauseTiming();
      // Times count in days, so 1/86400 moves each record on by one second.
      for (int i = 0; i < server.clients.Count(); ++i)
        server.clients.Item(i).LastTime += 1.0 / 86400;
      state.ResumeTiming();
    }
    ExportConnectList(server.clients);
  }
  state.counters["record_bytes"] = static_cast<double>(
      ClientRecordText(server.clients.Item(0), *server.state.access_lists.Read()).size());
  // The log is a local object, so the global pointer must leave it before Run returns.
  SetGlobalLog(previous);
}

void BM_ExportAfterHelo(benchmark::State& state) {
  Run(state, Change::kOneNew, 3);
}
void BM_ExportUnchanged(benchmark::State& state) {
  Run(state, Change::kNone, 3);
}
// Same work as BM_ExportUnchanged but at level 10, so the difference between the two is the cost
// of the log line.
void BM_ExportUnchangedLogged(benchmark::State& state) {
  Run(state, Change::kNone, 10);
}
void BM_ExportAllTouched(benchmark::State& state) {
  Run(state, Change::kAllTouched, 3);
}
BENCHMARK(BM_ExportAfterHelo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUnchangedLogged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllTouched)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grevik
