/*
 * Checks how a language file's XML is applied to a window and the components below it.
 * FakeComponent stands in for real windows: it stores properties in maps and refuses values that
 * do not convert. The fixture builds a small tree of them, Apply writes a language file and runs
 * ApplyFormTexts over the tree, and the tests read the properties back. Components are matched by
 * name without regard to case, however deep they sit.
 */
#include "i18n/form_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "log/log_test_util.h"
#include "platform/file_io.h"
#include "support/ansi.h"
#include "testing/capture_log.h"
#include "testing/temp_folder.h"

namespace grevik {
namespace {

using Properties = std::map<std::string, std::string, std::less<>>;

// A window or component with the properties and lists it is given; "visible" takes only
// "True" and "False", "width" only digits, as a real window converts them.
class FakeComponent : public FormComponent {
 public:
  // Without the form argument this is an ordinary component; only the fixture's window passes
  // true.
  FakeComponent(std::string name, Properties properties, bool form = false)
      : name_(std::move(name)), properties_(std::move(properties)), form_(form) {}

  std::string Name() const override { return name_; }
  bool IsForm() const override { return form_; }
  // The lookup is case-sensitive and the maps use lower-case keys, so "Hint" in a file reaches a
  // component only if the caller lowers the name first. An unknown property reads as empty.
  std::string Property(std::string_view name) const override {
    auto it = properties_.find(name);
    return it == properties_.end() ? std::string() : it->second;
  }
  bool SetProperty(std::string_view name, std::string_view value) override {
    return Set(properties_, name, value);
  }
  int ItemCount(std::string_view list) const override {
    auto it = lists_.find(std::string(list));
    return it == lists_.end() ? 0 : static_cast<int>(it->second.size());
  }
  // Uses at(), so an unknown list or an index past its end throws and fails the test; callers must
  // check ItemCount first.
  std::string ItemProperty(std::string_view list, int index, std::string_view name) const override {
    const Properties& item = lists_.at(std::string(list)).at(index);
    auto it = item.find(name);
    return it == item.end() ? std::string() : it->second;
  }
  bool SetItemProperty(std::string_view list, int index, std::string_view name,
                       std::string_view value) override {
    return Set(lists_.at(std::string(list)).at(index), name, value);
  }
  std::vector<FormComponent*> Components() override { return owned_; }

  void AddList(const std::string& list, std::vector<Properties> items) { lists_[list] = items; }
  // Keeps the bare pointer, so the component must live as long as the tree is used.
  void Own(FormComponent* component) { owned_.push_back(component); }

 private:
  // Changes only properties that already exist and returns false otherwise, so a file cannot add
  // one. On a refused value the old one stays: "wide" for "width" leaves "300".
  static bool Set(Properties& properties, std::string_view name, std::string_view value) {
    auto it = properties.find(name);
    if (it == properties.end()) return false;
    if (name == "visible" && value != "True" && value != "False") return false;
    if (name == "width" && (value.empty() || value.find_first_not_of("0123456789") != value.npos)) {
      return false;
    }
    it->second = value;
    return true;
  }

  std::string name_;
  Properties properties_;
  bool form_;
  std::map<std::string, std::vector<Properties>> lists_;
  std::vector<FormComponent*> owned_;
};

std::string Cp(const char* utf8) {
  return Cp1251FromUtf8(utf8);
}

// The window owns the list view and the panel; the button and the status bar belong to the panel,
// so reaching them takes a walk through Components() at more than one level.
class FormTextsTest : public ::testing::Test {
 protected:
  FormTextsTest() {
    window_.Own(&list_view_);
    window_.Own(&panel_);
    panel_.Own(&button_);
    list_view_.AddList("columns",
                       {{{"caption", "Computer"}, {"width", "120"}}, {{"caption", "User"}}});
    status_bar_.AddList("panels", {{{"text", "Clients"}}});
    panel_.Own(&status_bar_);
  }

  // A failed ASSERT_TRUE returns from this helper only, not from the test that called it.
  void Apply(const std::string& content) {
    ASSERT_TRUE(WriteWholeFile(file_, content));
    ApplyFormTexts(&window_, file_);
  }

  // Must stay above file_, which is initialised from its path.
  TempFolder folder_;
  const std::string file_ = folder_.Path() + "en.lng";
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  FakeComponent window_{"TForm1", {{"caption", "Grevik"}}, true};
  FakeComponent list_view_{"ListView", {{"hint", ""}, {"visible", "True"}, {"width", "300"}}};
  FakeComponent panel_{"Panel1", {{"caption", ""}}};
  FakeComponent button_{"sbClose", {{"caption", "Close"}, {"hint", "Close the program"}}};
  FakeComponent status_bar_{"StatusBar", {}};
};

TEST_F(FormTextsTest, TranslatesCaptionsPropertiesColumnsAndPanelsByName) {
  // Only the first columns0 counts, so "second" is ignored. The list has two columns, which puts
  // columns2 out of range, and columns01 is not taken for index 1, so column 1 keeps "User". The
  // unknown component and the tform2 element change nothing here.
  Apply(
      Cp("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
         "<xml><TFORM1 caption=\"Сервер\">"
         "<listview Hint=\"Список#13#10клиентов\" visible=\"False\" width=\"wide\">"
         "<COLUMNS0 caption=\"Компьютер\" width=\"150\"/><columns0 caption=\"second\"/>"
         "<columns2 caption=\"none\"/><columns01 caption=\"not an index\"/></listview>"
         "<sbclose caption=\"Выход\"/><statusbar><panels0 text=\"Клиенты\"/></statusbar>"
         "<NoSuchComponent caption=\"x\"/></TFORM1>"
         "<tform2 caption=\"other window\"/></xml>"));
  EXPECT_EQ(window_.Property("caption"), Cp("Сервер"));
  EXPECT_EQ(list_view_.Property("hint"), Cp("Список\r\nклиентов"));
  EXPECT_EQ(list_view_.Property("visible"), "False");
  EXPECT_EQ(list_view_.Property("width"), "300");  // "wide" does not convert
  EXPECT_EQ(list_view_.ItemProperty("columns", 0, "caption"), Cp("Компьютер"));
  EXPECT_EQ(list_view_.ItemProperty("columns", 0, "width"), "150");
  EXPECT_EQ(list_view_.ItemProperty("columns", 1, "caption"), "User");
  // Components owned by a panel are found in the window's element all the same.
  EXPECT_EQ(button_.Property("caption"), Cp("Выход"));
  EXPECT_EQ(button_.Property("hint"), "Close the program");
  EXPECT_EQ(status_bar_.ItemProperty("panels", 0, "text"), Cp("Клиенты"));
}

TEST_F(FormTextsTest, MissingOrEmptyValuesKeepOrEmptyTheText) {
  // The same empty value acts differently by property: the caption "Grevik" stays, while the hint
  // is cleared. The button's caption has no attribute at all and also stays.
  Apply("<xml><tform1 caption=\"\"><sbclose hint=\"\"/></tform1></xml>");
  EXPECT_EQ(window_.Property("caption"), "Grevik");  // an empty caption keeps the current one
  EXPECT_EQ(button_.Property("caption"), "Close");
  EXPECT_EQ(button_.Property("hint"), "");  // an empty attribute empties a property
}

TEST_F(FormTextsTest, NoWindowNoFileOrABrokenFileChangeNothing) {
  ApplyFormTexts(nullptr, file_);
  // Nothing has been written to file_ yet, so this is the missing-file case.
  ApplyFormTexts(&window_, file_);
  EXPECT_EQ(window_.Property("caption"), "Grevik");
  // The tform1 and xml elements are never closed. The caption "Half" is complete in itself but
  // must not appear, as a broken file is rejected whole.
  Apply("<xml><tform1 caption=\"Half\"><sbclose caption=\"Exit\"/>");
  EXPECT_EQ(window_.Property("caption"), "Grevik");
  EXPECT_EQ(button_.Property("caption"), "Close");
  EXPECT_NE(log_.Text().find("; not used"), std::string::npos);
}

}  // namespace
}  // namespace grevik
