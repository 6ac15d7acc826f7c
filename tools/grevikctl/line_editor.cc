#include "line_editor.h"

#include <editline/readline.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/command_help.h"

namespace {

// The completions of the current call, handed out one by one to libedit.
std::vector<std::string> g_matches;

char* NextMatch(const char* /*text*/, int state) {
  if (state < 0 || static_cast<size_t>(state) >= g_matches.size()) return nullptr;
  return strdup(g_matches[state].c_str());
}

char** Complete(const char* text, int /*start*/, int end) {
  rl_attempted_completion_over = 1;  // no file names
  g_matches = grevik::CompleteLine(std::string_view(rl_line_buffer, end));
  // A key goes on with its value, a command with a space.
  bool keys = !g_matches.empty() && g_matches.front().back() == '=';
  rl_completion_append_character = keys ? '\0' : ' ';
  if (g_matches.empty()) return nullptr;
  return rl_completion_matches(text, NextMatch);
}

// The terminal's settings while keys are held back, to give back at the next prompt or when a
// signal ends the program (a shell does not restore them).
termios g_saved;
volatile std::sig_atomic_t g_holding = 0;

void ReleaseTyping() {
  if (!g_holding) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_holding = 0;
}

void ReleaseAndDie(int signal) {
  ReleaseTyping();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// No echo and no line buffering: keys stay queued, unseen, for the line editor to read.
void HoldTyping() {
  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) return;
  termios quiet = g_saved;
  quiet.c_lflag &= ~(ECHO | ICANON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  g_holding = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) != 0) g_holding = 0;
}

}  // namespace

LineEditor::LineEditor(std::string prompt) : prompt_(std::move(prompt)) {
  rl_readline_name = "grevikctl";
  static char breaks[] = " &";
  rl_completer_word_break_characters = breaks;
  rl_attempted_completion_function = Complete;
  using_history();
  if (const char* home = std::getenv("HOME")) {
    history_file_ = std::string(home) + "/.grevikctl_history";
    read_history(history_file_.c_str());
  }
  for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) std::signal(signal, ReleaseAndDie);
}

LineEditor::~LineEditor() {
  ReleaseTyping();
  if (!history_file_.empty()) write_history(history_file_.c_str());
}

std::optional<std::string> LineEditor::ReadLine() {
  ReleaseTyping();
  char* raw = readline(prompt_.c_str());
  if (!raw) return std::nullopt;
  std::string line(raw);
  std::free(raw);
  if (line.find_first_not_of(' ') != std::string::npos) add_history(line.c_str());
  HoldTyping();
  return line;
}
