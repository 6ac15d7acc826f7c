/*
 * Puts property texts through TypedComponent's public calls, using a small component that keeps
 * its values in plain fields. SetProperty and SetItemProperty end in the typed hooks Text, Flag
 * and Size, where a Slot with an empty list means the component itself. A hook answers nullopt or
 * false for a name it does not have, which is how an unknown property is told from a bad value.
 * The field defaults below are part of the expectations.
 */
#include "ui/typed_component.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

// One property of each kind, and two columns with a caption each.
class Fake : public TypedComponent {
 public:
  std::string Name() const override { return "Fake"; }
  int ItemCount(std::string_view list) const override { return list == "columns" ? 2 : 0; }

  std::string caption = "Pellaro";
  bool visible = true;
  int width = 100;
  std::string columns[2] = {"Connect", "Computer"};

 protected:
  std::optional<std::string> Text(const Slot& slot) const override {
    if (slot.name != "caption") return std::nullopt;
    // The index is used unchecked, so it must already lie within ItemCount: index 2 of columns
    // would be past the array.
    return slot.list.empty() ? caption : columns[slot.index];
  }
  bool SetText(const Slot& slot, std::string_view text) override {
    if (slot.name != "caption") return false;
    (slot.list.empty() ? caption : columns[slot.index]) = text;
    return true;
  }
  std::optional<bool> Flag(const Slot& slot) const override {
    if (slot.name != "visible" || !slot.list.empty()) return std::nullopt;
    return visible;
  }
  bool SetFlag(const Slot& slot, bool on) override {
    // Tests whether the optional holds anything, not the flag inside it, so a component with
    // visible off can still be switched on.
    if (!Flag(slot)) return false;
    visible = on;
    return true;
  }
  std::optional<int> Size(const Slot& slot) const override {
    if (slot.name != "width" || !slot.list.empty()) return std::nullopt;
    return width;
  }
  bool SetSize(const Slot& slot, int size) override {
    if (!Size(slot)) return false;
    width = size;
    return true;
  }
};

TEST(TypedComponentTest, LanguageFileTextsConvertOrLeaveThePropertyAlone) {
  struct Case {
    const char* name;
    const char* value;
    bool accepted;
    const char* reads;  // the property's text afterwards
  };
  // A refused text must leave the default in place: "12px" is not read as 12, and width stays 100.
  // Flags read back as "True" or "False" however they were spelled.
  const Case cases[] = {
      {"caption", "\xCF\xE5\xEB\xEB\xE0\xF0\xEE", true, "\xCF\xE5\xEB\xEB\xE0\xF0\xEE"},
      {"caption", "", true, ""},
      {"visible", "False", true, "False"},
      {"visible", " true ", true, "True"},
      {"visible", "FALSE", true, "False"},
      {"visible", "maybe", false, "True"},
      {"width", "48", true, "48"},
      {"width", "-1", false, "100"},
      {"width", "12px", false, "100"},
      {"width", "", false, "100"},
      {"hint", "x", false, ""},  // a kind of property this component lacks
      {"colour", "red", false, ""},
  };
  for (const Case& c : cases) {
    Fake fake;
    EXPECT_EQ(fake.SetProperty(c.name, c.value), c.accepted) << c.name << "=" << c.value;
    EXPECT_EQ(fake.Property(c.name), c.reads) << c.name << "=" << c.value;
  }
}

TEST(TypedComponentTest, ListItemsAreReachedOnlyWithinTheirList) {
  Fake fake;
  EXPECT_TRUE(fake.SetItemProperty("columns", 1, "caption", "\xCA\xEE\xEC\xEF"));
  EXPECT_EQ(fake.ItemProperty("columns", 1, "caption"), "\xCA\xEE\xEC\xEF");
  EXPECT_EQ(fake.ItemProperty("columns", 0, "caption"), "Connect");
  EXPECT_FALSE(fake.SetItemProperty("columns", 2, "caption", "x"));
  EXPECT_FALSE(fake.SetItemProperty("columns", -1, "caption", "x"));
  // ItemCount is 0 for an unknown list, so even index 0 is outside it.
  EXPECT_FALSE(fake.SetItemProperty("panels", 0, "caption", "x"));
  EXPECT_EQ(fake.ItemProperty("columns", 2, "caption"), "");
  // The items' captions share their name with the component's own, which must not change with
  // them.
  EXPECT_EQ(fake.caption, "Pellaro");
}

}  // namespace
}  // namespace grevik
