/*
 * DecideStartMode weighs the stored command line, the existence of the unit file and
 * INVOCATION_ID, which systemd sets for the services it starts. All three are process or disk
 * state, so each case sets them anew before it asks for the mode.
 */
#include "service/start_mode.h"

#include "service_env.h"

namespace grevik {
namespace {

using StartModeTest = testing::ServiceEnv;

TEST_F(StartModeTest, DecisionFollowsSwitchesUnitAndServiceManager) {
  struct Case {
    std::vector<std::string> args;
    bool installed;
    bool by_systemd;
    // Start and stop outrank desktop, which outranks an installed unit. -START without a unit
    // reports kServiceNotInstalled, but together with -INSTALL it gives kStartService.
    StartMode mode;
  } cases[] = {
      {{}, false, false, StartMode::kDesktop},
      {{}, false, true, StartMode::kDesktop},
      {{}, true, false, StartMode::kNoServiceManager},
      {{}, true, true, StartMode::kServiceRun},
      {{"/desktop"}, true, false, StartMode::kDesktop},
      {{"-STOP"}, false, false, StartMode::kServiceNotInstalled},
      {{"-start", "-desktop"}, false, false, StartMode::kServiceNotInstalled},
      {{"-STOP"}, true, false, StartMode::kStopService},
      {{"-STOP", "-DESKTOP"}, true, false, StartMode::kStopService},
      {{"-INSTALL"}, false, false, StartMode::kInstall},
      {{"-INSTALL", "-START"}, false, false, StartMode::kStartService},
      {{"/uninstall"}, true, false, StartMode::kUninstall},
      {{"-UNINSTALL"}, false, false, StartMode::kUninstall},
      // The install step does not read "\": the service way, without installing.
      {{"\\INSTALL"}, false, false, StartMode::kNoServiceManager},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.installed ? " installed" : "") +
                 (c.by_systemd ? " by systemd" : ""));
    // The fixture lives for the whole loop, so a unit left by the previous case must go; removing
    // an absent file is no error.
    std::filesystem::remove(unit_folder() + "/GrevikService.service");
    if (c.installed) InstallUnit("GrevikService");
    if (c.by_systemd) {
      setenv("INVOCATION_ID", "0123", 1);
    } else {
      unsetenv("INVOCATION_ID");
    }
    SetCommandLine(c.args);
    EXPECT_EQ(DecideStartMode("GrevikService"), c.mode);
  }
}

}  // namespace
}  // namespace grevik
