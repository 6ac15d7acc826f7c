// grevikctl's command line: options before the subcommand, the subcommand and its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/grevik_client.h"

// A mistake on the command line: said on standard error, exit code 2.
struct UsageError {
  std::string message;
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 7799;
  bool plain = false;
  bool json = false;    // -o json
  bool raw = false;     // send --raw: no checks, the reply as sent
  std::string charset;  // empty: the locale's
  std::optional<std::string> key;
  std::optional<std::string> helo;
  grevik::GrevikClient::Timeout timeout = grevik::GrevikClient::kDefaultTimeout;
  std::string subcommand;  // "help" and "--version" for those options
  std::vector<std::string> arguments;
};

extern const char* const kUsage;

// Parses argv; the server's address comes from --host and --port, else from the settings
// file of --ini (or GREVIK_INI), else the defaults. Throws UsageError.
Options ParseOptions(int argc, char** argv);
