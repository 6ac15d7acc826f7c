/*
 * Pins the exact JSON text that JsonWriter builds, comparing the whole of it so that a missing
 * comma or a stray space fails. Program texts are windows-1251 while JSON is UTF-8, so the
 * literals pass through Cp1251OfUtf8 on the way in and are expected as UTF-8 on the way out.
 */
#include "http/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/codepage.h"
#include "support/date_time.h"

namespace grevik {
namespace {

TEST(JsonWriterTest, NestsWithCommasAndEscapesWindows1251Texts) {
  JsonWriter json;
  json.BeginObject();
  json.Field("name", Cp1251OfUtf8("Анна \"<b>\"\\"));
  json.Field("control", std::string("a\tb\nc\r\x01\x7f\0", 9));
  json.Key("list");
  json.BeginArray();
  json.Int(-3);
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.Double(0.5);
  // JSON has no NaN, so null keeps its place in the array.
  json.Double(std::nan(""));
  json.Bool(true);
  json.EndArray();
  json.Field("big", int64_t{4294967295});
  json.EndObject();
  EXPECT_EQ(json.text(),
            "{\"name\":\"Анна \\\"<b>\\\"\\\\\",\"control\":\"a\\tb\\nc\\r\\u0001\\u007f\\u0000\","
            "\"list\":[-3,{},[],0.5,null,true],\"big\":4294967295}");
}

TEST(JsonWriterTest, DatesAreLocalIsoTextOrNull) {
  TDateTime when = 0;
  ASSERT_TRUE(EncodeDateTime(2026, 12, 14, 9, 5, 7, 0, &when));
  TDateTime early = 0;  // ISO 8601 wants four digits of year
  ASSERT_TRUE(EncodeDateTime(987, 6, 5, 4, 3, 2, 0, &early));
  // Both 0 and 1e9 must give null, not a date.
  const struct {
    double value;
    std::string text;
  } cases[] = {{when, "\"2026-12-14T09:05:07\""},
               {early, "\"0987-06-05T04:03:02\""},
               {0, "null"},
               {1e9, "null"}};
  for (const auto& c : cases) {
    JsonWriter json;
    json.DateTime(c.value);
    EXPECT_EQ(json.text(), c.text) << c.value;
  }
}

TEST(JsonWriterTest, EveryWindows1251ByteBecomesUtf8) {
  EXPECT_EQ(Utf8OfCp1251(Cp1251OfUtf8("Ёлка №5 — ь")), "Ёлка №5 — ь");
  EXPECT_EQ(JsonQuoted("\x98"), "\"\xEF\xBF\xBD\"");  // the one unassigned byte
}

}  // namespace
}  // namespace grevik
