#include "service/unit_file.h"

#include "service_env.h"

namespace grevik {
namespace {

using UnitFileTest = testing::ServiceEnv;

TEST_F(UnitFileTest, UnitWithDependencies) {
  TServiceSettings settings;
  settings.ServiceName = "Hotel";
  settings.DisplayName = "Hotel server";
  settings.Dependencies = {"Spooler", "redis-server.service", "remote-fs.target"};
  EXPECT_EQ(UnitFileText(settings, "/opt/grevik/grevik"),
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
            "Restart=on-failure\n"
            "KillSignal=SIGTERM\n"
            "TimeoutStopSec=30\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST_F(UnitFileTest, DescriptionWinsAndPathsAreEscaped) {
  TServiceSettings settings;
  settings.Description = "100% up";
  const std::string text = UnitFileText(settings, "/srv/my app/50%/grevik");
  EXPECT_NE(text.find("Description=100%% up\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Requires="), std::string::npos) << text;
  EXPECT_NE(text.find("ExecStart=\"/srv/my app/50%%/grevik\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WorkingDirectory=/srv/my app/50%%\n"), std::string::npos) << text;
}

TEST_F(UnitFileTest, TheServiceExistsWhenItsUnitFileDoes) {
  EXPECT_EQ(UnitFilePath("Hotel"), unit_folder() + "/Hotel.service");
  EXPECT_FALSE(ServiceExists("", "Hotel"));
  InstallUnit("Hotel");
  EXPECT_TRUE(ServiceExists("", "Hotel"));
  EXPECT_FALSE(ServiceExists("OTHER-PC", "Hotel"));
}

}  // namespace
}  // namespace grevik
