/*
 * Writes one line to standard output or standard error, passing the text as an argument of "%s" so
 * that a "%" in it is printed unchanged.
 */
#include "service/terminal.h"

#include <cstdio>

namespace grevik {

namespace {

void PrintLine(std::FILE* out, const std::string& text) {
  std::fprintf(out, "%s\n", text.c_str());
  std::fflush(out);
}

}  // namespace

void PrintOutput(const std::string& text) {
  PrintLine(stdout, text);
}

void PrintError(const std::string& text) {
  PrintLine(stderr, text);
}

}  // namespace grevik
