#include "registry/traffic_file.h"

#include <gtest/gtest.h>

#include "registry/registry_env.h"
#include "support/ansi.h"

namespace grevik {
namespace {

TEST(TrafficFileNameTest, NameDigitsAndSanitising) {
  const std::tuple<std::string, int32_t, std::string> cases[] = {
      {"RECEPTION-2", 7, "LOGS/RECEPTION-20007.log"},
      {"", 7, "LOGS/0007.log"},
      {"PC", 12345, "LOGS/PC2345.log"},
      {"PC", 10000, "LOGS/PC0000.log"},
      {"../../etc/passwd", 1, "LOGS/______etc_passwd0001.log"},
      {"a\\b", 2, "LOGS/a_b0002.log"},
      {std::string("a\tb\x01\0c", 6), 3, "LOGS/a_b__c0003.log"},
      {"a.b.c", 4, "LOGS/a.b.c0004.log"},
      {"a...b", 5, "LOGS/a___b0005.log"},
      {"..", 6, "LOGS/__0006.log"},
      {Cp1251FromUtf8("Ресепшн"), 8, "LOGS/" + Cp1251FromUtf8("Ресепшн") + "0008.log"},
  };
  for (const auto& [comp_name, id, name] : cases) EXPECT_EQ(TrafficFileName(comp_name, id), name);
}

TEST(TrafficFileTest, AppendsToTheRecordsFileAndFollowsItsName) {
  RegistryEnv env;
  TClientItem client;
  client.ID = 7;
  client.CompName = "RECEPTION-2";
  {
    TrafficFile file(client);
    file.WriteTrafficLine("one\r\n");
    file.WriteTrafficLine("two\r\n");
    client.CompName = "ROOM";
    file.WriteTrafficLine("three\r\n");
  }
  EXPECT_EQ(env.ReadFile("LOGS/RECEPTION-20007.log"), "one\r\ntwo\r\n");
  EXPECT_EQ(env.ReadFile("LOGS/ROOM0007.log"), "three\r\n");

  TrafficFile again(client);
  again.WriteTrafficLine("four\r\n");
  EXPECT_EQ(env.ReadFile("LOGS/ROOM0007.log"), "three\r\nfour\r\n");
}

TEST(TrafficFileTest, LineIsDroppedWhenTheFileCannotBeOpened) {
  RegistryEnv env;
  env.WriteFile("LOGS", "a file where the folder should be");
  TClientItem client;
  client.ID = 1;
  TrafficFile file(client);
  file.WriteTrafficLine("lost\r\n");
  EXPECT_EQ(env.ReadFile("LOGS"), "a file where the folder should be");
}

}  // namespace
}  // namespace grevik
