// Windows: plain lines from the console, with the console's own editing; no libedit there.
#include "../line_editor.h"

#include <iostream>

LineEditor::LineEditor(std::string prompt) : prompt_(std::move(prompt)) {}

LineEditor::~LineEditor() = default;

std::optional<std::string> LineEditor::ReadLine() {
  std::cout << prompt_ << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}
