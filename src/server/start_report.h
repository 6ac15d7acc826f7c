// What the administrator is told about a running server: the start banner of a foreground
// run without a window, and the service's status line for "systemctl status".
#pragma once

#include <string>

#include "server/main_form.h"

namespace grevik {

// "commands on 127.0.0.1:7799, HTTP on 0.0.0.0:7711"; a listener that is not active is left
// out, and with none the text says so.
std::string ListenersText(const TForm1& form);

// "<listeners>; <n> clients"
std::string StatusText(const std::string& listeners, int clients);

// To standard output: the version, the settings file in use, the log file, each listener's
// address and port, and that the server is ready. A listener that could not be opened goes
// to standard error with its reason (create_error: FormCreate's, empty when it succeeded).
void PrintStartBanner(const TForm1& form, const std::string& create_error);

// Standard error, flushed at once (the journal of a service).
void PrintError(const std::string& text);

}  // namespace grevik
