/*
 * Writes [appservice] sections through ServiceEnv and checks what ReadServiceSettings makes of
 * them: values, defaults, and dependencies sorted into accepted and refused. UnitNameFault is also
 * tested by itself; it returns the reason a name is unusable, or an empty text.
 */
#include "service/service_settings.h"

#include "service_env.h"

namespace grevik {
namespace {

using ServiceSettingsTest = testing::ServiceEnv;

// No file is written, and ServiceEnv has pointed the settings at a new folder, so everything comes
// from the defaults.
TEST_F(ServiceSettingsTest, DefaultsWithoutSettings) {
  ServiceSettings settings = ReadServiceSettings();
  EXPECT_EQ(settings.ServiceName, "GrevikService");
  EXPECT_EQ(settings.DisplayName, "GrevikService");
  EXPECT_EQ(settings.Description, "");
  EXPECT_EQ(settings.StartAfterInstall, 0);
  EXPECT_TRUE(settings.Dependencies.empty());
  EXPECT_EQ(ReadServiceName(), "GrevikService");
}

// The numbers before "=" do not sort the dependencies: 2, 1, 3 stays in that order. Blanks around
// a name are cut off. Lines without a value or without "=" are dropped and do not count as
// refused.
TEST_F(ServiceSettingsTest, ReadsValuesAndDependenciesInSectionOrder) {
  WriteIni(
      "[appservice]\r\nServiceName=Hotel\r\nDisplayName=Hotel server\r\n"
      "Description=Locks of the front desk\r\nStartAfterInstall=0x1\r\n"
      "[appservice.Dependencies]\r\n2= redis-server \r\n1=Spooler\r\nempty=\r\nnoequals\r\n"
      "3=network.target\r\n");
  ServiceSettings settings = ReadServiceSettings();
  EXPECT_EQ(settings.ServiceName, "Hotel");
  EXPECT_EQ(settings.DisplayName, "Hotel server");
  EXPECT_EQ(settings.Description, "Locks of the front desk");
  EXPECT_EQ(settings.StartAfterInstall, 1);
  EXPECT_EQ(settings.Dependencies,
            (std::vector<std::string>{"redis-server", "Spooler", "network.target"}));
  EXPECT_TRUE(settings.RefusedDependencies.empty());
}

// An empty name counts as not set, and "yes" is no number, so it gives 0.
TEST_F(ServiceSettingsTest, UnreadableValuesTakeTheirDefaults) {
  WriteIni("[appservice]\r\nServiceName=\r\nDisplayName=\r\nStartAfterInstall=yes\r\n");
  ServiceSettings settings = ReadServiceSettings();
  EXPECT_EQ(settings.ServiceName, "GrevikService");
  EXPECT_EQ(settings.DisplayName, "GrevikService");
  EXPECT_EQ(settings.StartAfterInstall, 0);
}

TEST_F(ServiceSettingsTest, DependenciesThatCannotNameAUnitAreLeftOut) {
  // The escape \x07 ends before "ll", because l is no hexadecimal digit.
  WriteIni(
      "[appservice.Dependencies]\r\n1=../etc/passwd\r\n2=two words\r\n3=-H\r\n"
      "4=be\x07ll\r\n5=ok\r\n");
  ServiceSettings settings = ReadServiceSettings();
  EXPECT_EQ(settings.Dependencies, std::vector<std::string>{"ok"});
  // Stops the test here if the count differs, since the lines below index into the list.
  ASSERT_EQ(settings.RefusedDependencies.size(), 4u);
  EXPECT_EQ(settings.RefusedDependencies[0], "../etc/passwd (the name contains \"/\")");
  EXPECT_EQ(settings.RefusedDependencies[1], "two words (the name contains a blank)");
  EXPECT_EQ(settings.RefusedDependencies[2], "-H (the name begins with \"-\")");
}

TEST_F(ServiceSettingsTest, UnitNameFaults) {
  EXPECT_EQ(UnitNameFault("GrevikService"), "");
  EXPECT_EQ(UnitNameFault("a/b"), "the name contains \"/\"");
  EXPECT_EQ(UnitNameFault(std::string("a\nb")), "the name contains a control character");
  EXPECT_EQ(UnitNameFault("-x"), "the name begins with \"-\"");
}

}  // namespace
}  // namespace grevik
