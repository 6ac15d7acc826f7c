#include "service/win/service_config.h"

#include <gtest/gtest.h>

#include "service/dependency_name.h"

namespace grevik {
namespace {

// A leading "+" would make the service wait for a load-order group instead of a service.
TEST(ServiceConfigTest, DependencyNamesTheServiceManagerCannotTakeAsServices) {
  struct Case {
    const char* name;
    const char* fault;
  } cases[] = {
      {"Spooler", ""},
      {"Windows Search", ""},
      {"+NetworkProvider", "the name begins with \"+\", which names a group"},
      {"a\\b", "the name contains \"\\\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DependencyNameFault(c.name), c.fault) << c.name;
}

TEST(ServiceConfigTest, RegistrationTexts) {
  EXPECT_EQ(DependencyList({"RpcSs", "Spooler"}), std::string("RpcSs\0Spooler\0\0", 15));
  EXPECT_EQ(DependencyList({}), std::string("\0", 1));
  EXPECT_EQ(ServiceCommandLine("C:\\Program Files\\Grevik\\grevik.exe"),
            "\"C:\\Program Files\\Grevik\\grevik.exe\"");
}

}  // namespace
}  // namespace grevik
