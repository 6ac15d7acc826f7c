/*
 * Checks the systemd unit text that UnitFileText builds from the service settings and a
 * TUnitLayout, and how a layout is derived from the program's folder. A text that cannot be
 * written gives an empty result and an error, and Install must then leave no file behind.
 * ServiceEnv redirects the unit folder, so the tests that touch unit files work in a temporary
 * folder and not in the system's.
 */
#include "service/unit_file.h"

#include <sys/stat.h>

#include "platform/files.h"
#include "service/app_service.h"
#include "service/service_manager.h"
#include "service/unit_layout.h"
#include "service_env.h"

namespace grevik {
namespace {

using UnitFileTest = testing::ServiceEnv;

// A fixed layout that does not depend on the machine; tests change single fields of it. It sets
// nothing about a privileged port, so the unit gets empty capability sets.
TUnitLayout OptLayout() {
  TUnitLayout layout;
  layout.ProgramFile = "/opt/grevik/grevik";
  layout.WorkingFolder = "/opt/grevik";
  layout.User = "grevik";
  layout.WritableFolders = {"/opt/grevik"};
  layout.OptionalFolders = {"/run/lock"};
  return layout;
}

// For settings that must succeed: an error fails the test here, before the caller looks at the
// text.
std::string Text(const ServiceSettings& settings, const TUnitLayout& layout) {
  std::string error;
  std::string text = UnitFileText(settings, layout, &error);
  EXPECT_EQ(error, "");
  return text;
}

TEST_F(UnitFileTest, UnitWithDependenciesAndSandbox) {
  ServiceSettings settings;
  settings.ServiceName = "Hotel";
  settings.DisplayName = "Hotel server";
  // A bare name gets ".service", while names that already carry a unit suffix stay as they are.
  // Each one appears under After and under Requires, since in systemd Requires alone does not set
  // the order of starting.
  settings.Dependencies = {"Spooler", "redis-server.service", "remote-fs.target"};
  // The whole text is compared, so an added, lost or moved line fails. Description falls back to
  // DisplayName because it is empty here. The "-" before /run/lock lets systemd accept that the
  // folder is missing, and the filter line with "~" takes calls away from the set allowed above
  // it.
  EXPECT_EQ(Text(settings, OptLayout()),
            "[Unit]\n"
            "Description=Hotel server\n"
            "After=network-online.target Spooler.service redis-server.service remote-fs.target\n"
            "Wants=network-online.target\n"
            "Requires=Spooler.service redis-server.service remote-fs.target\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "ExecStart=/opt/grevik/grevik\n"
            "WorkingDirectory=/opt/grevik\n"
            "User=grevik\n"
            "Restart=on-failure\n"
            "KillSignal=SIGTERM\n"
            "TimeoutStopSec=30\n"
            "UMask=0027\n"
            "NoNewPrivileges=yes\n"
            "ProtectSystem=strict\n"
            "PrivateDevices=yes\n"
            "PrivateIPC=yes\n"
            "PrivateMounts=yes\n"
            "ProtectHostname=yes\n"
            "ProtectClock=yes\n"
            "ProtectKernelTunables=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectKernelLogs=yes\n"
            "ProtectControlGroups=yes\n"
            "ProtectProc=invisible\n"
            "ProcSubset=pid\n"
            "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
            "RestrictNamespaces=yes\n"
            "RestrictRealtime=yes\n"
            "RestrictSUIDSGID=yes\n"
            "LockPersonality=yes\n"
            "MemoryDenyWriteExecute=yes\n"
            "KeyringMode=private\n"
            "SystemCallArchitectures=native\n"
            "SystemCallFilter=@system-service\n"
            "SystemCallFilter=~@privileged @resources\n"
            "SystemCallErrorNumber=EPERM\n"
            "ReadWritePaths=/opt/grevik -/run/lock\n"
            "ProtectHome=yes\n"
            "PrivateTmp=yes\n"
            "RemoveIPC=yes\n"
            "PrivateUsers=yes\n"
            "CapabilityBoundingSet=\n"
            "AmbientCapabilities=\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST_F(UnitFileTest, CyrillicDescriptionIsWrittenAsUtf8) {
  ServiceSettings settings;
  // The settings hold Windows-1251, one byte per letter, while the unit must be UTF-8. The percent
  // sign is doubled because systemd would otherwise read it as the start of a specifier.
  settings.Description = "\xCF\xF0\xE8\xB8\xEC \xE3\xEE\xF1\xF2\xE5\xE9 100%";  // 1251
  EXPECT_NE(Text(settings, OptLayout()).find("Description=Приём гостей 100%%\n"),
            std::string::npos);
}

// The folders contain a blank, a percent sign, a dollar sign and a quote, to show which are
// escaped where: the percent sign is doubled in every one of these lines, the dollar sign stays
// single.
TEST_F(UnitFileTest, PathsAreQuotedAsSystemdReadsThem) {
  TUnitLayout layout;
  layout.ProgramFile = "/srv/my app/50%/a$c/grevik";
  layout.WorkingFolder = "/srv/my app/50%/a$c";
  layout.User = "hotel";
  layout.WritableFolders = {"/srv/my app/50%/a\"b"};
  layout.OptionalFolders = {"/var/log/my logs"};
  const std::string text = Text(ServiceSettings(), layout);
  // ExecStart and ReadWritePaths unquote with C escapes; WorkingDirectory takes the value as
  // it stands.
  EXPECT_NE(text.find("ExecStart=\"/srv/my app/50%%/a$c/grevik\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WorkingDirectory=/srv/my app/50%%/a$c\n"), std::string::npos) << text;
  // For an optional folder the "-" belongs inside the quotes, as part of the same word.
  EXPECT_NE(text.find("ReadWritePaths=\"/srv/my app/50%%/a\\\"b\" \"-/var/log/my logs\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("User=hotel\n"), std::string::npos) << text;
  // A login user's IPC objects are not the service's.
  EXPECT_EQ(text.find("RemoveIPC="), std::string::npos) << text;
}

// systemd ends a line at CR, LF and NUL and joins a line ending in "\" to the next: each of
// these would let a settings text plant lines of its own in a unit that runs as a service.
TEST_F(UnitFileTest, TextsThatWouldBreakTheUnitAreRefused) {
  // Begins with a line feed. In the first case a CR stands before it and the error names code 13,
  // so the first control character is the one reported. The NUL case passes its length, 7, because
  // a string built from a plain literal would end at the NUL.
  const std::string planted = "\n[Service]\nExecStartPre=/bin/sh -c id";
  struct Case {
    const char* name;
    std::string description, display_name, program;
    const char* error;
  } cases[] = {
      {"CR in Description", "Hotel\r" + planted, "Hotel", "/opt/grevik/grevik",
       "[appservice] Description contains a control character (code 13)"},
      {"NUL in Description", std::string("Hotel\0x", 7), "Hotel", "/opt/grevik/grevik",
       "[appservice] Description contains a control character (code 0)"},
      {"LF in DisplayName", "", "Hotel" + planted, "/opt/grevik/grevik",
       "[appservice] DisplayName contains a control character (code 10)"},
      {"backslash ending Description", "Hotel \\", "Hotel", "/opt/grevik/grevik",
       "[appservice] Description ends with \"\\\""},
      {"LF in the program's folder", "Hotel", "Hotel", "/opt/gre" + planted + "/grevik",
       "the program's path contains a control character (code 10)"},
      {"quote in the program's folder", "Hotel", "Hotel", "/opt/a\"b/grevik",
       "the program's path contains a quote or a backslash"},
  };
  for (const Case& c : cases) {
    ServiceSettings settings;
    settings.Description = c.description;
    settings.DisplayName = c.display_name;
    TUnitLayout layout = OptLayout();
    layout.ProgramFile = c.program;
    std::string error;
    EXPECT_EQ(UnitFileText(settings, layout, &error), "") << c.name;
    // Only the beginning is compared, so the message may go on after it.
    EXPECT_TRUE(error.starts_with(c.error)) << c.name << ": " << error;
  }
}

TEST_F(UnitFileTest, InstallRefusesAControlCharacterAndWritesNothing) {
  ServiceSettings settings;
  settings.ServiceName = "Hotel";
  settings.Description = "Hotel\r[Service]\rExecStartPre=/bin/sh -c id";
  // Should Install get as far as calling systemctl, it runs a program that just fails, and the
  // machine's own services stay untouched. The check for "control character" then tells the
  // intended refusal from such a failure.
  setenv("GREVIK_SYSTEMCTL", "/bin/false", 1);
  const std::string error = TAppTavrinService(settings).Install("/opt/grevik/grevik");
  // ServiceEnv does not reset this variable, so it is removed here, before any check, and later
  // tests do not inherit it.
  unsetenv("GREVIK_SYSTEMCTL");
  EXPECT_NE(error.find("control character"), std::string::npos) << error;
  EXPECT_FALSE(FileExists(UnitFilePath("Hotel")));
}

// The layout comes from the settings file: a log in /var/log/hotel adds that folder as an optional
// one, and port 80 asks for the right to bind a low port.
TEST_F(UnitFileTest, InPlaceLayoutWritesItsFolderAndConfiguredOuterFolders) {
  WriteIni(
      "[SERVER]\nTCPPort=7799\n[HTTPServer]\nBindingPort=80\n"
      "[LOG]\nname=/var/log/hotel/grevik.log\n[general]\nConnectListFile=" +
      folder_ + "/lists/ConnectList.txt\n");
  const TUnitLayout layout = ProgramFolderLayout(folder_ + "/grevik");
  EXPECT_EQ(layout.ProgramFile, folder_ + "/grevik");
  EXPECT_EQ(layout.WorkingFolder, folder_);
  EXPECT_EQ(layout.WritableFolders, std::vector<std::string>{folder_});
  // The connection list lies inside the program's folder: nothing more to open.
  EXPECT_EQ(layout.OptionalFolders, (std::vector<std::string>{"/run/lock", "/var/log/hotel"}));
  EXPECT_TRUE(layout.BindsPrivilegedPort);
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  // The user follows from who owns the program's folder. A test run as root owns it as root, and
  // the service must then take the account grevik; under any other owner it is only certain that
  // it is not root.
  if (st.st_uid == 0) {
    EXPECT_EQ(layout.User, "grevik");
  }
  EXPECT_NE(layout.User, "root");

  const std::string text = Text(ServiceSettings(), layout);
  EXPECT_NE(text.find("CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"), std::string::npos);
  // The bounding set only permits the capability; the ambient set is what hands it to a process
  // that does not run as root.
  EXPECT_NE(text.find("AmbientCapabilities=CAP_NET_BIND_SERVICE\n"), std::string::npos);
  // In a user namespace of its own the service could not use the capability on the host's network,
  // so this line has to go when a low port is bound.
  EXPECT_EQ(text.find("PrivateUsers="), std::string::npos);
  // A program in a temporary folder must stay visible to its service.
  EXPECT_EQ(text.find("PrivateTmp="), std::string::npos);
}

// Ports from 1 to 1023 count as low. Port 0 does not, although it is the smallest number, and
// either of the two listeners is enough to need the capability.
TEST_F(UnitFileTest, LowPortsNeedTheCapability) {
  struct Case {
    const char* ini;
    bool privileged;
  } cases[] = {
      {"[SERVER]\nTCPPort=7799\n", false},
      {"[SERVER]\nTCPPort=0\n[HTTPServer]\nBindingPort=8080\n", false},
      {"[SERVER]\nTCPPort=1023\n", true},
      {"[HTTPServer]\nBindingPort=443\n", true},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    // One file is given for both roles, as when [SERVER] has no settings file of its own.
    EXPECT_EQ(PrivilegedPortConfigured(IniFileName(), IniFileName()), c.privileged) << c.ini;
  }
}

// The unit file alone decides: the one line that InstallUnit writes is enough. Asked about another
// computer, the answer is no even though the unit exists here.
TEST_F(UnitFileTest, TheServiceExistsWhenItsUnitFileDoes) {
  EXPECT_EQ(UnitFilePath("Hotel"), unit_folder() + "/Hotel.service");
  EXPECT_FALSE(ServiceExists("", "Hotel"));
  InstallUnit("Hotel");
  EXPECT_TRUE(ServiceExists("", "Hotel"));
  EXPECT_FALSE(ServiceExists("OTHER-PC", "Hotel"));
}

}  // namespace
}  // namespace grevik
