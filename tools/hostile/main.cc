// grevik-hostile: runs the attacks of careless and hostile clients against a server of its own
// each (build/grevik with the sample settings on free loopback ports) and prints one table: a
// well-behaved workstation's PING and LOCK times and the server's resident memory during and
// after each attack, and what each check found.
// Exit codes: 0 every check passed, 1 a check failed, 2 bad command line.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "hostile.h"

namespace grevik::hostile {
namespace {

constexpr const char* kUsage =
    "Usage: grevik-hostile [--grevik PATH] [--settings INI] [--seconds S] [--users N]\n"
    "                      [--after S] [--only NAME]...\n"
    "  --grevik PATH    the server program (default build/grevik)\n"
    "  --settings INI   the sample settings it starts from (default config/grevik.ini)\n"
    "  --seconds S      length of attacks 1 and 2 (default 15)\n"
    "  --users N        connections of attack 2u, 5 a second (default 300)\n"
    "  --after S        seconds measured after an attack (default 10)\n"
    "  --only NAME      run only this scenario (1, 2, 2u, 3, 4, 5, 6); may repeat\n"
    "                   (also b1, b2: broadcast amplification; h1, h2, h3: long holds;\n"
    "                   list10, list100: long access lists; w1 to w4: HTTP)\n";

constexpr int64_t kMiB = 1024 * 1024;

// Accepts the text only when std::stoi used all of it and the value is above zero: "15" gives 15,
// while "15s", "0" and "-3" are refused. What stoi itself throws for no digits or for overflow is
// swallowed, so each bad value ends in the one message below, as the std::invalid_argument that
// Main catches.
int Number(const std::string& name, const std::string& text) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value > 0) return value;
  } catch (const std::exception&) {
  }
  throw std::invalid_argument(name + " needs a positive number, not \"" + text + "\"");
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // The empty message tells Main to print the usage with no error line before it; the exit code
    // is still 2.
    if (name == "--help") throw std::invalid_argument("");
    if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
    // Takes the next argument as the value whatever it looks like, so "--only --users" asks for a
    // scenario named "--users".
    const std::string value = argv[++i];
    if (name == "--grevik") {
      options.grevik = value;
    } else if (name == "--settings") {
      options.settings = value;
    } else if (name == "--seconds") {
      options.seconds = Number(name, value);
    } else if (name == "--users") {
      options.users = Number(name, value);
    } else if (name == "--after") {
      options.after_seconds = Number(name, value);
    } else if (name == "--only") {
      options.only.push_back(value);
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  return options;
}

std::string MiB(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / kMiB);
  return text;
}

// A negative time is how Probe says that the limit was not met by the end of measuring; 0 prints
// as "+0.0 s", met from the start of the after phase.
std::string Seconds(double at) {
  if (at < 0) return "never";
  char text[32];
  std::snprintf(text, sizeof text, "+%.1f s", at);
  return text;
}

// One table row: runs the scenario against a server of its own.
std::string Run(const Options& options, const Scenario& scenario) {
  std::fprintf(stderr, "running %s\n", scenario.title.c_str());
  // Declared before the probe, whose threads hold a reference to it: if a step below throws, the
  // probe is destroyed first and joins them while the server object still exists.
  ServerProcess server(options, scenario.settings);
  server.Start();
  Probe probe(server);
  if (scenario.set_up) scenario.set_up(server);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  probe.SetPhase(Probe::kDuring);
  // Blocks until the attack is over, so the SetPhase calls on either side of it bound what the
  // table calls "during".
  scenario.attack(server);
  probe.SetPhase(Probe::kAfter);
  // Even a scenario that wants no long measurement gets 2 seconds, so that the "after" columns
  // have samples.
  const int after = scenario.measure_after ? options.after_seconds : 2;
  std::this_thread::sleep_for(std::chrono::seconds(after));
  // The probe stops before the server does; otherwise its last samples would show a server going
  // down. With its threads joined, the figures read below no longer change.
  probe.Stop();
  const int64_t resident_after = probe.LastResident();
  server.Stop();
  std::string notes = "PING < 5 ms from " + Seconds(probe.PingSettled()) + ", RSS < 64 MB from " +
                      Seconds(probe.ResidentUnder(64 * kMiB));
  // The check runs after server.Stop(), so whatever needs a live server has to be asked in the
  // attack and kept for here, as the HTTP scenarios keep their status notes.
  if (scenario.check) {
    const std::string found = scenario.check(server);
    if (!found.empty()) notes += "; " + found;
  }
  // Eight cells, in the order of the header that Main prints; a change to one needs the same
  // change in the other and in Main's ERROR row.
  return "| " + scenario.title + " | " + probe.Pings(Probe::kDuring).Text() + " | " +
         probe.Locks(Probe::kDuring).Text() + " | " + MiB(probe.PeakResident(Probe::kDuring)) +
         " | " + probe.Pings(Probe::kAfter).Text() + " | " + probe.Locks(Probe::kAfter).Text() +
         " | " + MiB(resident_after) + " (+" + std::to_string(after) + " s) | " + notes + " |";
}

int Main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::invalid_argument& error) {
    if (error.what()[0]) std::cerr << "grevik-hostile: " << error.what() << "\n";
    std::cerr << kUsage;
    return 2;
  }
  std::vector<Scenario> scenarios = Attacks(options);
  for (Scenario& attack : BroadcastAttacks(options)) scenarios.push_back(std::move(attack));
  for (Scenario& attack : LongHoldAttacks(options)) scenarios.push_back(std::move(attack));
  for (Scenario& check : Checks(options)) scenarios.push_back(std::move(check));
  for (Scenario& attack : AccessListAttacks(options)) scenarios.push_back(std::move(attack));
  for (Scenario& attack : HttpAttacks(options)) scenarios.push_back(std::move(attack));
  std::vector<std::string> rows;
  bool failed = false;
  for (const Scenario& scenario : scenarios) {
    if (!options.only.empty() &&
        std::find(options.only.begin(), options.only.end(), scenario.name) == options.only.end()) {
      continue;
    }
    // A scenario that throws costs only its own row, and the remaining ones still run.
    try {
      rows.push_back(Run(options, scenario));
    } catch (const std::exception& error) {
      rows.push_back("| " + scenario.title + " | | | | | | | ERROR: " + error.what() + " |");
    }
    // The exit code rests on the text of the row: a check reports failure by writing "FAIL:" in
    // its notes, and a row with neither marker counts as passed.
    failed = failed || rows.back().find("FAIL:") != std::string::npos ||
             rows.back().find("ERROR:") != std::string::npos;
  }
  // The table is printed once all scenarios are done; progress lines go to stderr, so stdout can
  // be redirected to hold the table alone.
  std::printf(
      "| scenario | PING p50 / p99 ms, during | LOCK p50 / p99 ms, during | RSS peak, during | "
      "PING p50 / p99 ms, after | LOCK p50 / p99 ms, after | RSS after | notes |\n"
      "|---|---|---|---|---|---|---|---|\n");
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace grevik::hostile

int main(int argc, char** argv) {
  return grevik::hostile::Main(argc, argv);
}
