/*
 * Puts the state of a start into words and sends them to the terminal, the log or both. The text
 * functions read the form's listeners, so they describe whatever is open at the moment of the
 * call, and an empty error text means that there is nothing to report. The printing functions join
 * these texts with the results of the settings check. No state is kept here: a function that needs
 * the settings files looks them up again.
 */
#include "server/start_report.h"

#include "log/log.h"
#include "log/log_file.h"
#include "platform/program_file.h"
#include "server/bind_probe.h"
#include "server/settings_check.h"
#include "service/command_line.h"
#include "service/terminal.h"
#include "support/safe_format.h"
#include "support/settings.h"
#include "support/version.h"

namespace grevik {

namespace {

// Warnings sit between errors (2) and notes (4).
constexpr int kWarningLevel = 3;

std::string ArgumentWarning(const std::string& program, const std::string& arg) {
  return SafeFormat("Warning: unknown argument \"%s\" ignored (%s --help lists the switches)", arg,
                    program);
}

std::string LogText() {
  // The cast gives null both without a global log and with a log of another type, so either case
  // reads "Log: none".
  const auto* log = dynamic_cast<const aTLogFile*>(GlobalLog());
  return log ? "Log: " + log->CurrentFileName() : "Log: none";
}

}  // namespace

std::string ListenersText(const TForm1& form) {
  std::string commands;
  for (const auto& endpoint : form.CommandEndpoints()) {
    commands += (commands.empty() ? "commands on " : ", ") + EndpointText(endpoint);
  }
  if (commands.empty()) return "no command listener";
  if (!form.http().Active()) return commands;
  return commands + ", HTTP on " + EndpointText(form.http().LocalEndpoint());
}

std::string StatusText(const std::string& listeners, int clients) {
  return SafeFormat("%s; %d clients", listeners, clients);
}

void PrintArgumentWarnings(const std::string& program) {
  for (const std::string& arg : UnknownArguments()) PrintError(ArgumentWarning(program, arg));
}

void WarnAtStart(const std::string& program) {
  // These go to the log alone, because PrintArgumentWarnings has the terminal's copy; the settings
  // warnings below go to both.
  for (const std::string& arg : UnknownArguments()) {
    Log(ArgumentWarning(program, arg), kWarningLevel);
  }
  for (const std::string& warning : SettingsWarnings(CurrentSettingsFiles())) {
    PrintError("Warning: " + warning);
    Log("Warning: " + warning, kWarningLevel);
  }
}

std::string CommandListenerError(const std::string& create_error) {
  // An empty error stays empty, without the prefix, so callers can test the result for emptiness.
  return create_error.empty() ? create_error : "Command listener not opened: " + create_error;
}

std::string HttpListenerError(const TForm1& form) {
  if (form.http().Active()) return {};
  // A listener that is not active is named by its configured address, with the same defaults that
  // the settings check uses for its probe.
  return SafeFormat("HTTP listener not opened on %s:%d: %s",
                    ReadIniString("HTTPServer", "BindingIp", "0.0.0.0"),
                    ReadIniInteger("HTTPServer", "BindingPort", 7711), form.http().StartError());
}

void PrintStartBanner(const TForm1& form, const std::string& create_error, bool runs_on) {
  std::string text = "Grevik " + VersionText(ProgramVersion()) + "\n" +
                     SettingsFilesText(CurrentSettingsFiles()) + "\n" + LogText();
  for (const auto& endpoint : form.CommandEndpoints()) {
    text += "\nCommand listener: " + EndpointText(endpoint);
  }
  if (form.http().Active()) text += "\nHTTP listener: " + EndpointText(form.http().LocalEndpoint());
  // Depends on create_error alone: when just the HTTP listener failed, the banner still says ready
  // and the HTTP error follows on standard error.
  if (create_error.empty()) text += "\nReady (Ctrl-C or SIGTERM stops the server)";
  PrintOutput(text);

  // A create error is reported by itself, and the HTTP listener's state is then not looked at.
  // runs_on matters in this branch only.
  if (!create_error.empty()) {
    PrintError(CommandListenerError(create_error) +
               (runs_on ? "\nThe server runs on without listeners until it is stopped"
                        : "\nThe server ends (exit code 1)"));
  } else if (std::string error = HttpListenerError(form); !error.empty()) {
    PrintError(error);
  }
}

int RunSettingsCheck(const std::string& program) {
  SettingsReport report = CheckSettings(CurrentSettingsFiles(), ProgramFolder());
  PrintOutput(report.listing);
  for (const std::string& problem : report.problems) PrintError("Problem: " + problem);
  if (report.problems.empty()) {
    PrintOutput(program + " --check: the settings are fine");
    return 0;
  }
  // The count is cast because the format's %d stands for an int, while size() gives a wider
  // unsigned type.
  PrintError(
      SafeFormat("%s --check: %d problems", program, static_cast<int>(report.problems.size())));
  return 1;
}

}  // namespace grevik
