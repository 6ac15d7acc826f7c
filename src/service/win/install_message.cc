#include "service/install_message.h"

#include <windows.h>

#include "service/terminal.h"

namespace grevik {
namespace {

// A box on a window station nobody sees (a service's, a remote session without a desktop)
// would hold the process until it is killed.
bool HasVisibleDesktop() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  return station != nullptr &&
         GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

// The console as well: grevik.exe is a console program, and a script reads what it prints.
void ShowInstallOutcome(const std::string& text, bool failed) {
  (failed ? PrintError : PrintOutput)(text);
  if (!HasVisibleDesktop()) return;
  MessageBoxA(nullptr, text.c_str(), "Grevik",
              MB_OK | MB_SETFOREGROUND | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace grevik
