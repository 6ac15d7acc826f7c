// The terminal side of `grevikctl session`: a prompt with line editing, history (kept in
// ~/.grevikctl_history) and completion of command words and request keys, through libedit.
// Between two prompts, while a reply is awaited, keys typed are not echoed: they wait unseen
// and appear in the next line.
#pragma once

#include <optional>
#include <string>

class LineEditor {
 public:
  explicit LineEditor(std::string prompt);
  // Writes the history file; gives the terminal its echo back.
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The next line typed, added to the history when not blank; nullopt at end of input.
  std::optional<std::string> ReadLine();

 private:
  std::string prompt_;
  std::string history_file_;
};
