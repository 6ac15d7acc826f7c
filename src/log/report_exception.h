// The one way a caught exception is written to the log.
#pragma once

#include <exception>
#include <string>

namespace grevik {

// Writes the EXCEPTION line at level 2 and returns the cleaned message; empty when e is null.
std::string ReportException(const std::string& where, const std::exception* e);

}  // namespace grevik
