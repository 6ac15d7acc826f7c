// What the administrator at the terminal (or the journal, for a service) is told: one text,
// ended by a line break and flushed at once, so that it stays in order with the log.
#pragma once

#include <string>

namespace grevik {

void PrintOutput(const std::string& text);  // standard output
void PrintError(const std::string& text);   // standard error

}  // namespace grevik
