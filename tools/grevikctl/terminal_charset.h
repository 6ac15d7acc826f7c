// The terminal's charset and the wire's Windows-1251: what the server sends is converted for
// the terminal, what is typed is converted for the server.
#pragma once

#include <string>
#include <string_view>

class TerminalCharset {
 public:
  // Sets LC_CTYPE from the environment (line editing follows it). name is an iconv charset
  // name; empty takes the locale's. The C and POSIX locales, which say nothing of the
  // terminal, are taken as C.UTF-8, as today's terminals are. Throws std::invalid_argument for
  // a name iconv does not know.
  explicit TerminalCharset(std::string name);

  const std::string& name() const { return name_; }

  // Windows-1251 text for the terminal; a character the terminal's charset lacks becomes "?".
  std::string ToTerminal(std::string_view cp1251) const;

  // Typed text in Windows-1251. Throws std::invalid_argument naming the first character that
  // Windows-1251 lacks or that is not valid in the terminal's charset.
  std::string ToWire(std::string_view typed) const;

 private:
  std::string name_;
};
