#include "log/report_exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "log/log.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

// The dynamic type's name as the source spells it, without our own namespace.
std::string ClassName(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  constexpr std::string_view kOwn = "grevik::";
  if (name.compare(0, kOwn.size(), kOwn) == 0) name.erase(0, kOwn.size());
  return name;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Position of needle in text without ASCII case; npos when absent.
size_t FindNoCase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() && AsciiLower(text[at + i]) == AsciiLower(needle[i])) ++i;
    if (i == needle.size()) return at;
  }
  return std::string_view::npos;
}

// A database error arrives as a parameter text; its "msg" without the procedure trailer.
std::string CleanedMessage(const std::string& message) {
  if (!HasKey(message, "msg")) return message;
  std::string msg = GetStr(message, "msg");
  size_t marker = FindNoCase(msg, "At procedure 'SYS$EXCEPTION'");
  if (marker != std::string::npos) msg.resize(marker);
  return msg;
}

}  // namespace

std::string ReportException(const std::string& where, const std::exception* e) {
  if (!e) return std::string();
  try {
    if (LogWants(kLogError)) {
      LogError(SafeFormat("EXCEPTION %s %s PROCNAME=%s; %s E.MESSAGE=%s; %s SQLTEXT=%s %s",
                          ClassName(*e), "\r", where, "\r", e->what(), "\r", "", ""));
    }
    return CleanedMessage(e->what());
  } catch (...) {
    return std::string();
  }
}

}  // namespace grevik
