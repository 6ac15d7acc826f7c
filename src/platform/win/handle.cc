/*
 * Turns a Windows error code into one line of text, or into a form like "error 5" when the system
 * has no message.
 */
#include "platform/win/handle.h"

namespace grevik {

std::string SystemErrorText(DWORD error) {
  char* buffer = nullptr;
  // The system allocates the text and stores its address in buffer, hence the LocalFree.
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = n > 0 && buffer ? std::string(buffer, n) : "error " + std::to_string(error);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace grevik
