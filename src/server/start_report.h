// What the administrator is told about a start: the warnings of the command line and the
// settings, the banner of a foreground run, a listener that could not be opened, and the
// service's status line for "systemctl status".
#pragma once

#include <string>

#include "server/main_form.h"

namespace grevik {

// "commands on 127.0.0.1:7799, HTTP on 0.0.0.0:7711"; a listener that is not active is left
// out, and with none the text says so.
std::string ListenersText(const TForm1& form);

// "<listeners>; <n> clients"
std::string StatusText(const std::string& listeners, int clients);

// Each unknown argument, on standard error. Done before anything else.
void PrintArgumentWarnings(const std::string& program);
// The same warnings in the log, once it is open, and the settings' warnings (a file missing,
// a value not usable) on standard error and in the log.
void WarnAtStart(const std::string& program);

// To standard output: the version, each settings file read and what for, the log file, each
// listener's address and port, and that the server is ready. A listener that could not be
// opened goes to standard error with its address and reason (create_error: FormCreate's,
// empty when it succeeded); runs_on tells whether the process serves on without it.
void PrintStartBanner(const TForm1& form, const std::string& create_error, bool runs_on);

// A listener that could not be opened, with its address; empty when both are open.
std::string CommandListenerError(const std::string& create_error);
std::string HttpListenerError(const TForm1& form);

// grevik --check: the listing on standard output, each problem on standard error. Returns the
// exit code: 0 without problems, 1 with.
int RunSettingsCheck(const std::string& program);

}  // namespace grevik
