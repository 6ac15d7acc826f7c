// Whole command lines, plain and enciphered, fed to the server object the way the listener
// does: one connection per input that connects, sends every line of the input, and leaves.
// The registry stays between inputs, as in a long-running server.
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "protocol/fake_connection.h"
#include "protocol/sealing.h"
#include "registry/operator_view.h"
#include "server/main_form.h"
#include "support/settings.h"

namespace {

namespace fs = std::filesystem;

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  fs::remove_all(Folder(), ignored);
}

// Never destroyed: libFuzzer may exit from any thread, while a handler runs.
grevik::TForm1& Server() {
  static auto* io = new boost::asio::io_context;
  static auto* view = new grevik::NullOperatorView;
  static auto* server = new grevik::TForm1(*io, *view);
  return *server;
}

}  // namespace

// Traffic files land in a temporary current folder with settings that keep files off.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder() = fs::temp_directory_path() / ("grevik-fuzz-" + std::to_string(std::random_device{}()));
  fs::create_directories(Folder());
  fs::current_path(Folder());
  std::ofstream(Folder() / "grevik.ini") << "[general]\r\nConnectListFile=\r\n";
  grevik::SetIniFileName((Folder() / "grevik.ini").string());
  std::atexit(RemoveFolder);
  Server();
  return 0;
}

namespace {

// One line as the lines of a read; the session hands over no empty line.
void RunLine(grevik::TForm1& server, grevik::Connection& connection, std::string_view line) {
  if (!line.empty()) server.RunLines(connection, {&line, 1});
}

}  // namespace

// Each line of the input is sent as it is; a line starting with "!" is sent enciphered.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  grevik::TForm1& server = Server();
  grevik::FakeConnection connection;
  server.IdTCPServerConnect(connection);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && connection.Connected()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    try {
      if (line.starts_with('!')) {
        const std::string sealed = grevik::SealReply(line.substr(1), grevik::CommandKey());
        RunLine(server, connection, sealed);
      } else {
        RunLine(server, connection, line);
      }
    } catch (const std::exception& error) {
      server.IdTCPServerException(connection, error.what());
      break;  // the session ends after an exception
    }
  }
  server.IdTCPServerDisconnect(connection);
  return 0;
}
