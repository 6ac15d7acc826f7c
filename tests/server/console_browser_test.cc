// The console in a real browser: headless Chromium loads it from a running server with
// workstations and locks, and the rendered document is read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "workstation.h"

extern char** environ;

namespace grevik {
namespace {

namespace fs = std::filesystem;
using testing::ServerProcess;
using testing::Workstation;

// Chromium's program on PATH; empty when it is not installed.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      fs::path candidate = fs::path(folder) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  }
  return {};
}

// Runs headless Chromium on url with the extra switches; its standard output goes to
// out_file. False when it failed or ran past the deadline (then it is killed).
bool RunChromium(const std::string& chromium, const std::string& url,
                 const std::vector<std::string>& switches, const std::string& out_file) {
  std::string profile = (fs::temp_directory_path() / "grevik-chromium-XXXXXX").string();
  if (!mkdtemp(profile.data())) return false;
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  args.insert(args.end(), switches.begin(), switches.end());
  args.push_back(url);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, so that the helpers it starts go with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  bool ok = false;
  if (error == 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ok = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::error_code ignored;
  fs::remove_all(profile, ignored);
  return ok;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(ConsoleBrowserTest, RendersWorkstationsLocksAndTimelineEscapingWorkstationTexts) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the console is not checked";

  ServerProcess server;
  fs::copy(fs::path(GREVIK_SOURCE_DIR) / "wwwroot", server.Path("wwwroot"),
           fs::copy_options::recursive);
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(server.WaitForHttp());
  Workstation anna(server.port(), "РЕЦЕПЦИЯ-1", "Анна");
  Workstation eve(server.port(), "<script>alert(1)</script>", "<b>eve</b>");
  Workstation olga(server.port(), "SPA-DESK", "olga", "&PROJECT=5&MODULE=1");
  ASSERT_GT(anna.Int("LOCK", "&GroupScheduleID=501&RoomScheduleID=12"), 0);
  ASSERT_GT(eve.Int("LOCK", "&GroupScheduleID=777&RoomScheduleID=1"), 0);
  // December 2026: 12th-16th and 19th-23rd of one room, 14th-22nd of another, 16th-21st.
  ASSERT_GT(anna.Int("LOCK2", "&Int1=101&Date1=46368&Date2=46372&Schema=1&ParamStr=Заезд"), 0);
  ASSERT_GT(anna.Int("LOCK2", "&Int1=101&Date1=46375&Date2=46379&Schema=1"), 0);
  ASSERT_GT(eve.Int("LOCK2", "&Int1=103&Int2=2&Date1=46370&Date2=46378&Schema=1"), 0);
  ASSERT_GT(olga.Int("LOCK2", "&Int1=7&Date1=46372&Date2=46377&Schema=2"), 0);
  ASSERT_GT(anna.Int("SUBSCRIBE", "&ClientID=1&Kind=3"), 0);

  const std::string url = "http://127.0.0.1:" + std::to_string(server.http_port()) + "/";
  const std::string dom_file = server.Path("dom.html");
  // The virtual time lets the first refresh and the one 2 seconds later run.
  ASSERT_TRUE(RunChromium(chromium, url, {"--virtual-time-budget=5000", "--dump-dom"}, dom_file));
  std::ifstream in(dom_file, std::ios::binary);
  const std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  EXPECT_NE(dom.find("<b>3</b>workstations"), std::string::npos) << dom.substr(0, 2000);
  EXPECT_NE(dom.find("<td>РЕЦЕПЦИЯ-1</td><td>Анна</td>"), std::string::npos);
  EXPECT_NE(dom.find("<td>SPA-DESK</td><td>olga</td>"), std::string::npos);
  // Record lock rows: schema, Ref1, Ref2.
  EXPECT_NE(dom.find("<td class=\"num\">0</td><td class=\"num\">501</td><td class=\"num\">12</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<td class=\"num\">0</td><td class=\"num\">777</td><td class=\"num\">1</td>"),
            std::string::npos);
  EXPECT_NE(dom.find("<td>2026-12-12 00:00:00</td><td>2026-12-16 00:00:00</td>"),
            std::string::npos);
  // One bar per interval lock, with the holder on hover.
  EXPECT_EQ(CountOf(dom, "class=\"bar\""), 4);
  EXPECT_NE(dom.find("<title>РЕЦЕПЦИЯ-1 · Анна\nlock 1: "), std::string::npos);
  // Workstation texts are shown as text, never run as markup.
  EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(dom.find("&lt;b&gt;eve&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(dom.find("<script>alert(1)"), std::string::npos);
  EXPECT_EQ(dom.find("<b>eve</b>"), std::string::npos);

  // For the README: GREVIK_CONSOLE_SCREENSHOT names the picture to take of this scene.
  if (const char* shot = std::getenv("GREVIK_CONSOLE_SCREENSHOT")) {
    EXPECT_TRUE(RunChromium(chromium, url,
                            {"--virtual-time-budget=3000", "--hide-scrollbars",
                             "--window-size=1400,1150", std::string("--screenshot=") + shot},
                            server.Path("shot.txt")));
  }
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace grevik
