// grevik-unit: prints the systemd unit of the service, made by the code that INSTALL uses,
// for the Debian package (a layout given piece by piece) or for a program run in place (the
// unit INSTALL would write for it). Exit codes: 0 done, 1 a text cannot stand in a unit,
// 2 bad command line.
#include <iostream>
#include <string>

#include "service/service_settings.h"
#include "service/unit_file.h"
#include "service/unit_layout.h"
#include "support/settings.h"

namespace {

constexpr char kUsage[] = R"(Usage: grevik-unit --ini FILE [layout]

Prints the unit of the service named in FILE's [appservice] section.

Layout, either:
  --in-place PROGRAM     the unit that "PROGRAM -INSTALL" writes
or:
  --program PATH         ExecStart
  --working-folder DIR   WorkingDirectory
  --user NAME            User
  --writable DIR         a folder the service writes (repeat)
  --optional DIR         one it writes when it exists (repeat)
)";

}  // namespace

int main(int argc, char** argv) {
  grevik::TUnitLayout layout;
  std::string ini;
  std::string in_place;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--ini") {
      ini = value;
    } else if (name == "--in-place") {
      in_place = value;
    } else if (name == "--program") {
      layout.ProgramFile = value;
    } else if (name == "--working-folder") {
      layout.WorkingFolder = value;
    } else if (name == "--user") {
      layout.User = value;
    } else if (name == "--writable") {
      layout.WritableFolders.push_back(value);
    } else if (name == "--optional") {
      layout.OptionalFolders.push_back(value);
    } else {
      ini.clear();
      break;
    }
  }
  if (ini.empty() || argc % 2 == 0 || (in_place.empty() && layout.ProgramFile.empty())) {
    std::cerr << kUsage;
    return 2;
  }
  grevik::SetIniFileName(ini);
  if (!in_place.empty()) layout = grevik::ProgramFolderLayout(in_place);
  // FILE stands for every settings file the program would read.
  layout.BindsPrivilegedPort = grevik::PrivilegedPortConfigured(ini, ini);
  std::string error;
  const std::string text = grevik::UnitFileText(grevik::ReadServiceSettings(), layout, &error);
  if (!error.empty()) {
    std::cerr << "grevik-unit: " << error << '\n';
    return 1;
  }
  std::cout << text;
  return 0;
}
