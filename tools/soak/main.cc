// grevik-soak: a long run against a Grevik server. Many clients send mixed commands while
// checkpoints compare the server's tables with what the clients did and sample the server's
// memory; then many idle registered connections show what each one costs the server.
// Exit codes: 0 passed, 1 a problem was found, 2 bad command line.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/process_info.h"
#include "soak.h"

namespace grevik::soak {

void Failures::Add(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (++count_ <= kPrinted) std::fprintf(stderr, "PROBLEM: %s\n", message.c_str());
  if (count_ == kPrinted + 1) std::fprintf(stderr, "(further problems are only counted)\n");
}

int64_t Failures::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

namespace {

constexpr const char* kUsage =
    "Usage: grevik-soak --host H --port P --connections N --seconds S [--idle N] [--pid PID]\n"
    "                   [--think-ms MS]\n"
    "  --connections N  clients of the mixed phase (0 skips it; default 500)\n"
    "  --seconds S      length of the mixed phase (default 600)\n"
    "  --idle N         registered idle connections of the idle phase (default 0: none)\n"
    "  --pid PID        the server's process, whose resident memory is sampled\n"
    "  --think-ms MS    a client waits 0 to 2 x MS between commands (default 20)\n"
    "  --help, --version  this text, the version\n";

struct UsageError {
  std::string message;
  bool version = false;  // --version asked
};

int Number(const std::string& name, const std::string& text, int least) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= least) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{name + " needs a number of at least " + std::to_string(least) + ", not \"" +
                   text + "\""};
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "--version") throw UsageError{{}, name == "--version"};
    if (i + 1 >= argc) throw UsageError{name + " needs a value"};
    const std::string value = argv[++i];
    if (name == "--host") {
      options.host = value;
    } else if (name == "--port") {
      options.port = Number(name, value, 1);
    } else if (name == "--connections") {
      options.connections = Number(name, value, 0);
    } else if (name == "--seconds") {
      options.seconds = Number(name, value, 1);
    } else if (name == "--idle") {
      options.idle = Number(name, value, 0);
    } else if (name == "--pid") {
      options.pid = Number(name, value, 1);
    } else if (name == "--think-ms") {
      options.think_ms = Number(name, value, 0);
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  return options;
}

}  // namespace
}  // namespace grevik::soak

int main(int argc, char** argv) {
  using namespace grevik::soak;
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    if (error.version) {
      std::cout << "grevik-soak " << GREVIK_VERSION << "\n";
      return 0;
    }
    if (!error.message.empty()) std::cerr << error.message << "\n";
    (error.message.empty() ? std::cout : std::cerr) << kUsage;
    return error.message.empty() ? 0 : 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows at once also through a pipe
  // Every client and every idle connection is a socket of this process.
  grevik::RaiseOpenFileLimit();
  Failures failures;
  if (options.connections > 0) RunMixedPhase(options, failures);
  if (options.idle > 0) RunIdlePhase(options, failures);
  const int64_t problems = failures.count();
  if (problems == 0) {
    std::printf("soak: PASSED\n");
    return 0;
  }
  std::printf("soak: FAILED, %lld problem%s (see PROBLEM lines)\n",
              static_cast<long long>(problems), problems == 1 ? "" : "s");
  return 1;
}
