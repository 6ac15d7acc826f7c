#include "server/start_report.h"

#include <cstdio>
#include <sstream>

#include "log/log.h"
#include "log/log_file.h"
#include "platform/files.h"
#include "support/safe_format.h"
#include "support/settings.h"
#include "support/version.h"

namespace grevik {

namespace {

std::string AddressText(const boost::asio::ip::tcp::endpoint& endpoint) {
  std::ostringstream text;
  text << endpoint;
  return text.str();
}

std::string SettingsText() {
  const std::string& ini = IniFileName();
  std::string text =
      FileExists(ini) ? "Settings: " + ini : "Settings: none found (" + ini + "), defaults apply";
  // The SERVER section may come from another grevik.ini when the program was renamed.
  const std::string server_settings = FindSettingsFile("grevik.ini");
  if (server_settings != ini && FileExists(server_settings)) {
    text += "\nSettings of [SERVER]: " + server_settings;
  }
  return text;
}

std::string LogText() {
  const auto* log = dynamic_cast<const aTLogFile*>(GlobalLog());
  return log ? "Log: " + log->CurrentFileName() : "Log: none";
}

void Print(std::FILE* out, const std::string& text) {
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

}  // namespace

std::string ListenersText(const TForm1& form) {
  std::string commands;
  for (const auto& endpoint : form.CommandEndpoints()) {
    commands += (commands.empty() ? "commands on " : ", ") + AddressText(endpoint);
  }
  if (commands.empty()) return "no command listener";
  if (!form.http().Active()) return commands;
  return commands + ", HTTP on " + AddressText(form.http().LocalEndpoint());
}

std::string StatusText(const std::string& listeners, int clients) {
  return SafeFormat("%s; %d clients", listeners, clients);
}

void PrintStartBanner(const TForm1& form, const std::string& create_error) {
  std::string text =
      "Grevik " + VersionText(ProgramVersion()) + "\n" + SettingsText() + "\n" + LogText();
  for (const auto& endpoint : form.CommandEndpoints()) {
    text += "\nCommand listener: " + AddressText(endpoint);
  }
  if (form.http().Active()) text += "\nHTTP listener: " + AddressText(form.http().LocalEndpoint());
  if (create_error.empty()) text += "\nReady (Ctrl-C or SIGTERM stops the server)";
  Print(stdout, text);

  if (!create_error.empty()) {
    PrintError("Command listener not opened: " + create_error +
               "\nThe server runs on without listeners until it is stopped");
  } else if (!form.http().Active()) {
    PrintError("HTTP listener not opened: " + form.http().StartError());
  }
}

void PrintError(const std::string& text) {
  Print(stderr, text);
}

}  // namespace grevik
