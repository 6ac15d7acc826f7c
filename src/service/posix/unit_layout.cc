#include "service/unit_layout.h"

#include <pwd.h>
#include <sys/stat.h>

#include "support/ansi.h"
#include "support/settings.h"

namespace grevik {

namespace {

constexpr char kLockFolder[] = "/run/lock";

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Who may write the folder; root's folders are left to the service's own user.
std::string OwnerOf(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || st.st_uid == 0) return kServiceUser;
  passwd* entry = getpwuid(st.st_uid);
  return entry ? entry->pw_name : kServiceUser;
}

// The folder of a file named by a setting, when it lies outside the program's folder.
void AddOuterFolder(const std::string& file, const std::string& program_folder,
                    std::vector<std::string>* folders) {
  if (!file.starts_with('/')) return;
  std::string folder = FolderOf(file);
  if (folder == program_folder || folder.starts_with(program_folder + "/")) return;
  for (const std::string& known : *folders) {
    if (known == folder) return;
  }
  folders->push_back(folder);
}

bool Privileged(int port) {
  return port > 0 && port < 1024;
}

}  // namespace

TUnitLayout ProgramFolderLayout(const std::string& program_file) {
  TUnitLayout layout;
  const std::string folder = FolderOf(program_file);
  layout.ProgramFile = program_file;
  layout.WorkingFolder = folder;
  layout.User = OwnerOf(folder);
  layout.WritableFolders = {folder};
  layout.OptionalFolders = {kLockFolder};
  AddOuterFolder(Trim(ReadIniString("LOG", "name", "")), folder, &layout.OptionalFolders);
  AddOuterFolder(Trim(ReadIniString("general", "ConnectListFile", "")), folder,
                 &layout.OptionalFolders);
  layout.BindsPrivilegedPort =
      PrivilegedPortConfigured(FindSettingsFile("grevik.ini"), IniFileName());
  return layout;
}

bool PrivilegedPortConfigured(const std::string& server_ini, const std::string& ini) {
  return Privileged(ReadProfileInteger("SERVER", "TCPPort", 0, server_ini)) ||
         Privileged(ReadIniInteger("HTTPServer", "BindingPort", 7711, ini));
}

}  // namespace grevik
