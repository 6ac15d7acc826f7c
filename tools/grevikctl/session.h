// One connection to the server and the commands sent on it. Requests are Windows-1251 texts;
// lines typed in a session are converted from the terminal's charset.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "client/grevik_client.h"
#include "options.h"
#include "output.h"

class Session {
 public:
  // Connects; throws grevik::ClientError when that fails.
  Session(const Options& options, Output& output);

  // Checks the request (unless raw), sends it and prints its replies; false when it was
  // refused before sending, an expected reply did not come, or HELO was refused.
  bool Run(std::string_view command, std::string_view params, bool raw = false);

  // HELO with VERSION=2.3 added when missing.
  bool Hello(std::string_view params);

  // The registered workstations, newest first as the server lists them.
  bool Connections();

  // One command per line until the end of input or BYE: from a terminal with the line
  // editor, otherwise as read (each command echoed). False when a line failed.
  bool ReadCommands(std::istream& in);

 private:
  // Runs one line of a session (in the terminal's charset); false once it said BYE.
  bool RunLine(const std::string& typed, bool echo, bool& all_ok);
  // Says why an expected reply did not come.
  void NoReply(std::string_view command);

  const Options& options_;
  Output& output_;
  grevik::GrevikClient client_;
  bool registered_ = false;  // a HELO on this connection was answered with a client ID
};

// Every command with its keys, or the one named, on standard output.
void PrintHelp(const std::string& command);
