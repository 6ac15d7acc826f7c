#include "platform/child_process.h"

#include <gtest/gtest.h>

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

TEST(ChildProcessTest, RunHiddenCommandDoesNotWait) {
  std::string error;
  EXPECT_EQ(RunHiddenCommand({"/nonexistent/systemctl", "start", "x"}, &error), -1);
  EXPECT_EQ(error, "can't run /nonexistent/systemctl: No such file or directory");
  error.clear();
  EXPECT_EQ(RunHiddenCommand({"sleep", "1"}, &error), kStillActive);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace grevik
