#include "platform/child_process.h"

#include <windows.h>

#include <chrono>

#include "platform/win/handle.h"

namespace grevik {
namespace {

// One argument as the C runtime of the started program splits it again.
std::string Quoted(const std::string& arg) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: there they are doubled, plus one for the quote
    // itself, so \" becomes \\\". Before other characters they stay as they are.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  return out + '"';
}

std::string CommandLineOf(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + Quoted(arg);
  return line;
}

// Starts argv hidden, its output to output (or the server's own when null).
bool Start(const std::vector<std::string>& argv, HANDLE output, PROCESS_INFORMATION* process,
           std::string* error) {
  if (argv.empty()) {
    *error = "no program given";
    return false;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  if (output != nullptr) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
  }
  std::string line = CommandLineOf(argv);
  // With no application name, the system takes the program from the first part of the line.
  // Handles are inherited only when there is an output to pass on.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, process)) {
    *error = "can't run " + argv[0] + ": " + SystemErrorText(GetLastError());
    return false;
  }
  // Only the process handle is used later; closing it is up to the caller.
  CloseHandle(process->hThread);
  return true;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  CommandResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    result.error = "can't make a pipe: " + SystemErrorText(GetLastError());
    return result;
  }
  // CreatePipe made both ends inheritable, but the program needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process{};
  bool started = Start(argv, write_end, &process, &result.error);
  // The program has its own copy by now, and after a failed start nobody needs this one.
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return result;
  }
  // The pipe is drained while waiting, so a talkative program never blocks on it; a grandchild
  // that keeps the pipe open does not hold the caller past the program's end.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  char buffer[4096];
  for (;;) {
    DWORD available = 0;
    DWORD n = 0;
    // ReadFile would block on an empty pipe, so the loop first asks whether bytes are there.
    if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
        ReadFile(read_end, buffer, sizeof buffer, &n, nullptr)) {
      result.output.append(buffer, n);
      continue;
    }
    // Testing ended before the next wait gives the pipe one more round after the program's end,
    // which picks up its last output.
    if (ended || std::chrono::steady_clock::now() >= deadline) break;
    ended = WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
  }
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only begins the ending; the wait makes sure the process is gone on return.
    WaitForSingleObject(process.hProcess, INFINITE);
    result.error = argv[0] + " did not end within " + std::to_string(timeout.count()) + " ms";
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exit_code = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  CloseHandle(read_end);
  return result;
}

}  // namespace grevik
