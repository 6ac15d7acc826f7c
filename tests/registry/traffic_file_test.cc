/*
 * Checks how a record's traffic lines reach disk: the name built from computer name and ID, the
 * appending, a failed open and the cap on open files. A TrafficFile works from a reference to its
 * TClientItem and shares one OpenTrafficFiles, so both must outlive it. RegistryEnv supplies the
 * folder that the files are read back from.
 */
#include "registry/traffic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "protocol/fake_connection.h"
#include "registry/registry_env.h"
#include "support/ansi.h"

namespace grevik {
namespace {

// How many of the process's descriptors are open on files under folder.
size_t OpenDescriptorsUnder(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // An entry whose link can't be read is skipped instead of throwing. The slash added to the
    // folder keeps a sibling such as LOGS2 from counting as LOGS.
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder + "/")) ++count;
  }
  return count;
}

TEST(TrafficFileNameTest, NameDigitsAndSanitising) {
  // The ID gives its last four digits, zero-padded: 7 becomes 0007, 12345 becomes 2345. Separators
  // and control characters each become an underscore, as does each dot in a run, while a lone dot
  // stays. "../../" thus yields six underscores.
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
  OpenTrafficFiles open(env.state);
  TClientItem client;
  client.ID = 7;
  client.CompName = "RECEPTION-2";
  {
    TrafficFile file(client, open);
    file.WriteTraffic("one\r\n");
    file.WriteTraffic("two\r\n");
    // Renaming the record between writes must send the next line to a new file, without a new
    // TrafficFile.
    client.CompName = "ROOM";
    file.WriteTraffic("three\r\n");
  }
  EXPECT_EQ(env.ReadFile("LOGS/RECEPTION-20007.log"), "one\r\ntwo\r\n");
  EXPECT_EQ(env.ReadFile("LOGS/ROOM0007.log"), "three\r\n");

  TrafficFile again(client, open);
  again.WriteTraffic("four\r\n");
  EXPECT_EQ(env.ReadFile("LOGS/ROOM0007.log"), "three\r\nfour\r\n");
}

TEST(TrafficFileTest, LineIsDroppedWhenTheFileCannotBeOpened) {
  RegistryEnv env;
  // A plain file in the folder's place makes every open under LOGS fail.
  env.WriteFile("LOGS", "a file where the folder should be");
  OpenTrafficFiles open(env.state);
  TClientItem client;
  client.ID = 1;
  TrafficFile file(client, open);
  file.WriteTraffic("lost\r\n");
  EXPECT_EQ(env.ReadFile("LOGS"), "a file where the folder should be");
}

// Thousands of records must not hold a descriptor each: the least recently written file is
// closed, and reopened when its record writes again.
TEST(TrafficFileTest, OpenFilesAreCapped) {
  RegistryEnv env;
  OpenTrafficFiles open(env.state);
  constexpr int kRecords = static_cast<int>(kMaxOpenTrafficFiles) + 5;
  // Pointers keep each record's address fixed while the vector grows, since the files refer to the
  // records.
  std::vector<std::unique_ptr<TClientItem>> clients;
  std::vector<std::unique_ptr<TrafficFile>> files;
  for (int id = 1; id <= kRecords; ++id) {
    clients.push_back(std::make_unique<TClientItem>());
    clients.back()->ID = id;
    files.push_back(std::make_unique<TrafficFile>(*clients.back(), open));
    files.back()->WriteTraffic("first\r\n");
  }
  EXPECT_LE(OpenDescriptorsUnder(env.Path("LOGS")), kMaxOpenTrafficFiles);
  // The first record was written longest ago, so its file is among those closed; reopening must
  // append, or "first" would be lost.
  files.front()->WriteTraffic("second\r\n");
  EXPECT_EQ(env.ReadFile("LOGS/0001.log"), "first\r\nsecond\r\n");
  EXPECT_EQ(env.ReadFile(TrafficFileName("", kRecords)), "first\r\n");
}

}  // namespace
}  // namespace grevik
