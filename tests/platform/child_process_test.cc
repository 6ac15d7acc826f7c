/*
 * Runs real commands through RunCommand and checks the exit code, the captured output and the
 * error text. A program that ends by itself gives its own exit code; one that can't start or
 * exceeds the time limit gives -1 and a reason. Ended looks at a process from outside, to see that
 * the limit also reaches what the program started.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "testing/temp_folder.h"

namespace grevik {
namespace {

using std::chrono::milliseconds;

TEST(ChildProcessTest, RunCommandWaitsAndCapturesBothOutputs) {
  CommandResult result =
      RunCommand({"sh", "-c", "echo out; echo err >&2; exit 3"}, milliseconds(20000));
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.output, "out\nerr\n");
  EXPECT_EQ(result.error, "");
}

TEST(ChildProcessTest, RunCommandGivesUpOnWhatCannotRunOrDoesNotEnd) {
  CommandResult missing = RunCommand({"/nonexistent/systemctl", "enable"}, milliseconds(20000));
  EXPECT_EQ(missing.exit_code, -1);
  EXPECT_EQ(missing.error, "can't run /nonexistent/systemctl: No such file or directory");

  CommandResult hanging = RunCommand({"sleep", "30"}, milliseconds(100));
  EXPECT_EQ(hanging.exit_code, -1);
  EXPECT_EQ(hanging.error, "sleep did not end within 100 ms");
}

TEST(ChildProcessTest, RunCommandKeepsOnlyTheLastOfAFlood) {
  // 16 MB of output, then the line that tells what went wrong.
  CommandResult result = RunCommand(
      {"sh", "-c", "head -c 16777216 /dev/zero; echo; echo 'Failed: the reason'; exit 1"},
      milliseconds(20000));
  EXPECT_EQ(result.exit_code, 1);
  // The output is cut to exactly kKeptOutputBytes, and the cut falls at the front, so the last
  // line survives.
  EXPECT_EQ(result.output.size(), kKeptOutputBytes);
  EXPECT_TRUE(result.output.ends_with("\nFailed: the reason\n"));
}

// Whether the process has ended (a zombie waiting for its reaper counts as ended).
bool Ended(pid_t pid) {
  // The first three fields are the ID, the name and the state letter. A process that is gone has
  // no such file, so the read fails and counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  return !(stat >> pid_text >> name >> state) || state == "Z";
}

TEST(ChildProcessTest, RunCommandAtTheLimitEndsWhatTheProgramStarted) {
  TempFolder folder;
  const std::string pid_file = folder.Path() + "sleep.pid";
  CommandResult result =
      RunCommand({"sh", "-c", "sleep 30 & echo $! > " + pid_file + "; wait"}, milliseconds(300));
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_EQ(result.error, "sh did not end within 300 ms");
  pid_t sleeper = 0;
  ASSERT_TRUE(std::ifstream(pid_file) >> sleeper);
  // Ten seconds stays below the sleep's 30, so a sleep that was left running can't pass by
  // finishing on its own.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Ended(sleeper) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(Ended(sleeper));
}

}  // namespace
}  // namespace grevik
