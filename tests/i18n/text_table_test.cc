#include "i18n/text_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "i18n/res_strings.h"

namespace grevik {
namespace {

// Readers never wait for a language change and never see a table that is gone (the
// sanitizer build checks the latter).
TEST(TextTableTest, ReadersRunThroughLanguageChanges) {
  auto publish = [](const char* text) {
    TResStrings table;
    table.SetText(kTextRunning, text);
    PublishTexts(table);
  };
  publish("even");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        std::string text = GetText(kTextRunning);
        if (text != "even" && text != "odd") ++torn;
      }
    });
  }
  for (int i = 1; i <= 200; ++i) publish(i % 2 ? "odd" : "even");
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(GetText(kTextRunning), "even");
  EXPECT_EQ(GetText(kTextStopped), "");  // the published table is the whole table
}

}  // namespace
}  // namespace grevik
