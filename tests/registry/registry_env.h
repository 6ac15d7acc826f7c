// Test surroundings of the client registry: a server state of the test's own, a temporary
// folder that is the current folder (so LOGS/ lands inside) and holds the settings file, and
// an operator view that records.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "protocol/server_state.h"
#include "registry/client_item.h"
#include "registry/operator_view.h"
#include "support/settings.h"

namespace grevik {

class RegistryEnv {
 public:
  // Without lists and without a connection list file unless the settings say otherwise.
  explicit RegistryEnv(const std::string& settings = "[general]\r\nConnectListFile=\r\n")
      : previous_ini_(IniFileName()), previous_folder_(std::filesystem::current_path()) {
    static std::atomic<int> serial{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("grevik-registry-" + std::to_string(std::random_device{}()) + "-" +
               std::to_string(serial++));
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
    SetIniFileName(Path("grevik.ini"));
    WriteSettings(settings);
  }
  ~RegistryEnv() {
    SetIniFileName(previous_ini_);
    std::filesystem::current_path(previous_folder_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  void WriteSettings(const std::string& text) const { WriteFile("grevik.ini", text); }
  void WriteFile(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << text;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  // The test's thread holds RegistryLock throughout, as the command thread does when it calls
  // the tables; a test of what other threads see lets it go.
  void ReleaseRegistryLock() { held_.unlock(); }

  ServerState state;

 private:
  std::unique_lock<RegistryMutex> held_{state.registry_lock};
  std::string previous_ini_;
  std::filesystem::path previous_folder_;
  std::filesystem::path folder_;
};

// Records every window call as "row <ID>", "remove <ID>", "status" or "list <ID>".
class RecordingView : public OperatorView {
 public:
  void RefreshClientRow(const TClientItem& client) override {
    calls.push_back("row " + std::to_string(client.ID));
  }
  void RemoveClientRow(const TClientItem& client) override {
    calls.push_back("remove " + std::to_string(client.ID));
  }
  void UpdateStatusBar() override { calls.push_back("status"); }
  void UpdateListBox(int, const TClientItem& client, bool) override {
    calls.push_back("list " + std::to_string(client.ID));
  }

  std::vector<std::string> calls;
};

}  // namespace grevik
