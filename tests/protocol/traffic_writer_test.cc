#include "protocol/traffic_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "registry/registry_env.h"

namespace grevik {
namespace {

using std::chrono::hours;

std::shared_ptr<AppendFile> OpenAppend(const std::string& path) {
  auto file = std::make_shared<AppendFile>();
  EXPECT_TRUE(file->Open(path));
  return file;
}

// Lines wait for their period (an hour here, so the test never races the thread); Flush and
// Stop write every one of them, and after Stop lines are written at once again.
TEST(TrafficWriterTest, LinesWaitUntilFlushOrStopAndNoneIsLost) {
  RegistryEnv env;
  TrafficWriter writer;
  writer.Start(hours(1));
  auto file = OpenAppend(env.Path("a.log"));
  writer.Append(env.Path("a.log"), file, "one\r\n");
  EXPECT_EQ(env.ReadFile("a.log"), "");
  writer.Flush();
  EXPECT_EQ(env.ReadFile("a.log"), "one\r\n");

  writer.Append(env.Path("a.log"), file, "two\r\n");
  file.reset();  // the writer keeps the file open for its waiting lines
  writer.Stop();
  EXPECT_EQ(env.ReadFile("a.log"), "one\r\ntwo\r\n");

  writer.Append(env.Path("a.log"), OpenAppend(env.Path("a.log")), "three\r\n");
  EXPECT_EQ(env.ReadFile("a.log"), "one\r\ntwo\r\nthree\r\n");
}

// Many threads and files, two open objects for one of the files, the thread writing every
// millisecond: each file ends up with exactly its lines in the order they were handed over.
TEST(TrafficWriterTest, KeepsTheOrderOfEachFileAcrossThreadsAndOpenObjects) {
  RegistryEnv env;
  TrafficWriter writer;
  writer.Start(std::chrono::milliseconds(1));
  constexpr int kThreads = 4;
  constexpr int kLines = 2000;
  const std::string shared = env.Path("shared.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string own = env.Path("own" + std::to_string(t) + ".log");
      auto own_file = OpenAppend(own);
      for (int i = 0; i < kLines; ++i) {
        writer.Append(own, own_file, std::to_string(i) + "\r\n");
      }
    });
  }
  // The shared file's lines come from one thread through two objects, taking turns.
  auto first = OpenAppend(shared);
  auto second = OpenAppend(shared);
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    const std::string line = std::to_string(i) + "\r\n";
    writer.Append(shared, i % 2 ? second : first, line);
    expected += line;
  }
  for (std::thread& thread : threads) thread.join();
  writer.Stop();
  EXPECT_EQ(env.ReadFile("shared.log"), expected);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(env.ReadFile("own" + std::to_string(t) + ".log"), expected) << t;
  }
}

}  // namespace
}  // namespace grevik
