// Attacks list10 and list100: a black list of 10 MB or 100 MB in the settings file, touched and
// edited while the well-behaved workstation works, then taken out again. A listed workstation
// must be refused while the list is in force.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "client/grevik_client.h"
#include "hostile.h"

namespace grevik::hostile {
namespace {

namespace fs = std::filesystem;

constexpr int kTouchEveryMs = 2000;
// How long the server may take to read a list after an edit.
constexpr auto kListReadWait = std::chrono::seconds(30);

// Lines of computer names, addresses and address patterns (an octet 0 = any) that cover
// neither the probe (127.0.0.1) nor anything else on loopback, up to about mb megabytes.
std::string BlackListLines(int mb) {
  std::string list;
  const size_t size = static_cast<size_t>(mb) << 20;
  for (uint32_t n = 0; list.size() < size; ++n) {
    char line[64];
    switch (n % 4) {
      case 0:
      case 1:
        std::snprintf(line, sizeof line, "WS-%08u=1\r\n", n);
        break;
      case 2:
        std::snprintf(line, sizeof line, "10.%u.%u.%u=1\r\n", n >> 16 & 255, n >> 8 & 255,
                      (n & 255) | 1);
        break;
      default:
        std::snprintf(line, sizeof line, "172.%u.%u.0=1\r\n", 16 + (n >> 16 & 15), n >> 8 & 255);
    }
    list += line;
  }
  return list;
}

// The settings with lines put first into the black list (the first section of that name is
// the one read), rewritten as an editor saves a file.
void WriteWithList(const std::string& path, const std::string& settings, const std::string& lines) {
  constexpr std::string_view kHeader = "[PellaroBlackList]\r\n";
  std::string text = settings;
  const size_t header = text.find(kHeader);
  if (header == std::string::npos) {
    text += "\r\n" + std::string(kHeader) + lines;
  } else {
    text.insert(header + kHeader.size(), lines);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string SettingsPath(const ServerProcess& server) {
  return server.folder() + "/grevik.ini";
}

// Whether a workstation named name is refused: its HELO is answered, the next command closes.
bool Refused(const ServerProcess& server, const std::string& name) {
  GrevikClient client;
  client.Connect("127.0.0.1", server.port());
  client.Request("HELO", "VERSION=2.3&COMPUTE=" + name + "&USER=x", true);
  try {
    return !client.Request("PING", "", true, std::chrono::seconds(5));
  } catch (const ConnectionClosed&) {
    return true;
  }
}

// Waits until a workstation named name is refused (refused true) or served (false).
bool WaitUntilRefused(const ServerProcess& server, const std::string& name, bool refused) {
  const auto deadline = Clock::now() + kListReadWait;
  while (Clock::now() < deadline) {
    if (Refused(server, name) == refused) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

Scenario LongBlackList(const Options& options, int mb) {
  auto original = std::make_shared<std::string>();
  auto found = std::make_shared<std::string>();
  Scenario s;
  s.name = "list" + std::to_string(mb);
  s.title = "list" + std::to_string(mb) + ": " + std::to_string(mb) +
            " MB black list, touched every 2 s and edited, then removed";
  s.set_up = [=](ServerProcess& server) {
    std::ifstream in(SettingsPath(server), std::ios::binary);
    original->assign(std::istreambuf_iterator<char>(in), {});
    WriteWithList(SettingsPath(server), *original, BlackListLines(mb));
    if (!WaitUntilRefused(server, "WS-00000001", true)) *found = "FAIL: list never in force";
  };
  s.attack = [=, seconds = options.seconds](ServerProcess& server) {
    const auto start = Clock::now();
    for (int n = 1; Clock::now() < start + std::chrono::seconds(seconds); ++n) {
      SleepUntil(start + std::chrono::milliseconds(kTouchEveryMs * n));
      if (n == 3) {
        // An edit: one more computer is listed from the next reading on.
        WriteWithList(SettingsPath(server), *original, "LATE-PC=1\r\n" + BlackListLines(mb));
      } else {
        fs::last_write_time(SettingsPath(server), fs::file_time_type::clock::now());
      }
    }
    if (found->empty()) {
      const bool listed = WaitUntilRefused(server, "LATE-PC", true);
      const bool others = !Refused(server, "WS-X");
      *found = listed && others ? "PASS: listed refused, others served"
                                : "FAIL: edit not in force or others refused";
    }
    std::ofstream(SettingsPath(server), std::ios::binary | std::ios::trunc) << *original;
    if (!WaitUntilRefused(server, "WS-00000001", false)) *found += "; FAIL: list not taken out";
  };
  s.check = [=](ServerProcess&) { return *found; };
  return s;
}

}  // namespace

std::vector<Scenario> AccessListAttacks(const Options& options) {
  return {LongBlackList(options, 10), LongBlackList(options, 100)};
}

}  // namespace grevik::hostile
