/*
 * Drives the Qt main window the way the server does, through its operator view, and reads the
 * result back from the widgets. ClientsEnv changes client records and calls the view, the updates
 * wait in a queue, and Handle lets the window take them in. So a test changes records, calls
 * Handle, and only then looks at the list or the status bar. Rows are created by a maintenance
 * cycle while the window is visible, so registering a client is not enough to list it.
 */
#include "ui/qt/main_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "protocol/registry_lock.h"
#include "support/settings.h"
#include "ui/qt/report_list.h"
#include "window_env.h"

namespace grevik {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // The window is shown at once because a hidden one gets no rows. Attach stands in the body since
  // it takes the address of locks_, the last member to be constructed.
  MainWindowTest() : app_(TestApplication()), env_(window_.view()) {
    window_.Attach(&env_.clients, &locks_);
    window_.show();
  }

  // The event loop's share: the queued updates reach the window.
  void Handle() { QCoreApplication::processEvents(); }

  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (int i = 0; i < window_.list().topLevelItemCount(); ++i) {
      cells.push_back(RowCellText(*window_.list().topLevelItem(i), column));
    }
    return cells;
  }
  // Picks a panel by its place among the status bar's direct child labels: 0 is the date and time,
  // 1 the running time, 2 the client count. The index is not checked.
  QString Panel(int index) const {
    return window_.status_bar().findChildren<QLabel*>(Qt::FindDirectChildrenOnly)[index]->text();
  }

  // The member order matters. Qt needs an application before any widget, env_ is built on the
  // window's view, and locks_ on env_'s state. Destruction runs backwards, so env_ disconnects its
  // remaining clients while the window and its view still exist.
  QApplication& app_;
  MainWindow window_;
  ClientsEnv env_;
  TLocks locks_{env_.state};
};

TEST_F(MainWindowTest, ARowAppearsOnlyAtTheMaintenanceCycle) {
  TClientItem& client = env_.Register("DESK-A", "anna");
  env_.Touch(client);  // a command refreshes the record
  Handle();
  EXPECT_EQ(window_.list().topLevelItemCount(), 0);
  EXPECT_EQ(Panel(2), "1 clients");

  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(Column(0), std::vector<std::string>{std::to_string(client.ID)});
  EXPECT_EQ(Column(1), std::vector<std::string>{"DESK-A"});

  // Both steps are queued before one Handle: the cycle adds the second row, then the touch
  // refreshes the first one with its new login.
  TClientItem& second = env_.Register("DESK-B", "boris");
  env_.MaintenanceCycle();
  client.Login = "anya";
  env_.Touch(client);
  Handle();
  // Appended at the end; a refreshed row keeps its place.
  EXPECT_EQ(Column(0),
            (std::vector<std::string>{std::to_string(client.ID), std::to_string(second.ID)}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"anya", "boris"}));
  EXPECT_EQ(Panel(2), "2 clients");
}

TEST_F(MainWindowTest, ARowGoesWhileHiddenAndNoneComesBackUntilTheCycle) {
  TClientItem& leaving = env_.Register("DESK-A", "anna");
  env_.Register("DESK-B", "boris");
  env_.MaintenanceCycle();
  Handle();
  ASSERT_EQ(window_.list().topLevelItemCount(), 2);

  window_.hide();
  env_.Disconnect(leaving);
  TClientItem& late = env_.Register("DESK-C", "clara");
  env_.MaintenanceCycle();  // nothing for a hidden window
  Handle();
  EXPECT_EQ(Column(1), std::vector<std::string>{"DESK-B"});
  EXPECT_EQ(Panel(2), "2 clients");  // the status bar is written while hidden

  // The tray click shows the window again without rebuilding the list, so DESK-C is still absent
  // until the cycle below.
  window_.RxTrayIcon1Click();
  Handle();
  EXPECT_EQ(Column(1), std::vector<std::string>{"DESK-B"});
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"DESK-B", late.CompName}));
}

TEST_F(MainWindowTest, ColumnClicksSortByText) {
  for (int i = 1; i <= 10; ++i) env_.Register(i % 2 ? "beta" : "Alpha", "u" + std::to_string(i));
  // Item(0) is removed each time and the rest move down. What remains is ID 9 (beta, renamed zed)
  // and ID 10 (Alpha, u10).
  for (int i = 0; i < 8; ++i) env_.Disconnect(env_.clients.Item(0));  // IDs 9 and 10 remain
  env_.clients.Item(0).Login = "zed";
  env_.MaintenanceCycle();
  Handle();
  ASSERT_EQ(Column(0), (std::vector<std::string>{"10", "9"}));  // the cycle runs newest first

  // The first click sorts ascending as text: "10" comes before "9" because "1" is less than "9",
  // so the order stays as it was. A second click on the same column reverses it, and a click on
  // another column starts ascending again.
  window_.ListViewColumnClick(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"10", "9"}));
  window_.ListViewColumnClick(0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "10"}));
  window_.ListViewColumnClick(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Alpha", "beta"}));
  window_.ListViewColumnClick(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"beta", "Alpha"}));
  window_.ListViewColumnClick(2);
  EXPECT_EQ(window_.sort().direction(), 1);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"u10", "zed"}));

  env_.Register("aaa", "aaa");  // sorted only at the click: a new row goes last
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(Column(2), (std::vector<std::string>{"u10", "zed", "aaa"}));
}

TEST_F(MainWindowTest, RunningTimeStartsAgainAfterEachDay) {
  // Times count in days, so 25.0 / 24 is 25 hours after the start. The panel drops the full day
  // and shows the remaining hour.
  window_.SetClock([] { return StartTime() + 25.0 / 24; });
  window_.UpdateStatusBar();
  EXPECT_EQ(Panel(1), "01:00");
  EXPECT_EQ(Panel(0).size(), 16);  // dd.mm.yyyy hh:nn
}

TEST_F(MainWindowTest, CloseIsRefusedWhileAClientIsRegistered) {
  int closes = 0;
  window_.SetOnClose([&] { ++closes; });
  TClientItem& client = env_.Register("DESK-A", "anna");
  window_.Closeprogram1Click();
  // The click has already returned with the box still open as a child of the window, so it can be
  // found and closed here.
  auto* box = window_.findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(),
            "There are connections to the Pellaro.\r\nPlease disconnect clients and repeat the "
            "operation.");
  box->close();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(closes, 0);
  window_.close();  // only the program's own close ends it
  EXPECT_TRUE(window_.isVisible());

  env_.Disconnect(client);
  window_.siCloseClick();
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(closes, 1);
}

TEST_F(MainWindowTest, LocksWindowListsACopyAndForgetsItOnClose) {
  TClientItem& holder = env_.Register("DESK-A", "anna");
  auto add_lock = [&](int ref1) { TakeRecordLock(locks_, holder, ref1); };
  auto open = [&] {
    std::vector<std::vector<std::string>> rows;
    // Queued beforehand because siListLocksClick returns only after the locks window closes. The
    // timer fires in that window's event loop, copies columns 0, 1 and 6, and presses OK to let
    // the call return.
    QTimer::singleShot(0, &window_, [&] {
      QTreeWidget& list = window_.locks_window().list();
      for (int i = 0; i < list.topLevelItemCount(); ++i) {
        rows.push_back({RowCellText(*list.topLevelItem(i), 0),
                        RowCellText(*list.topLevelItem(i), 1),
                        RowCellText(*list.topLevelItem(i), 6)});
      }
      add_lock(99);  // taken while the window is open: not listed
      window_.locks_window().ok_button().click();
    });
    window_.siListLocksClick();
    EXPECT_EQ(window_.locks_window().list().topLevelItemCount(), 0);
    return rows;
  };

  // Each opening leaves one more lock behind. The first lists none and adds lock 1, locks 2 and 3
  // follow, the second lists three and adds lock 4, and the third lists four.
  EXPECT_TRUE(open().empty());
  add_lock(5);
  add_lock(6);
  const std::string id = std::to_string(holder.ID);
  std::vector<std::vector<std::string>> rows = open();
  // Lock 1 was taken while the window was open the first time.
  EXPECT_EQ(rows,
            (std::vector<std::vector<std::string>>{{id, "1", ""}, {id, "2", ""}, {id, "3", ""}}));
  EXPECT_EQ(open().size(), 4u);
  // The locks point to their holder, so they are dropped while its record still exists.
  DropRecordLocks(locks_, holder);
}

// Many threads call the view under RegistryLock while the window handles events: every
// update arrives, nothing waits on the window.
TEST_F(MainWindowTest, UpdatesFromManyThreadsAllArrive) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;
  // All clients are registered before the threads start, so Item(t) names the same record
  // throughout.
  for (int t = 0; t < kThreads; ++t) env_.Register("DESK-" + std::to_string(t), "start");
  std::atomic<int> running{kThreads};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Held over both the record's change and the view calls, and released after each round so
        // that the threads interleave.
        std::lock_guard lock(env_.state.registry_lock);
        TClientItem& client = env_.clients.Item(t);
        client.Login = "round " + std::to_string(round);
        // The same call as the maintenance cycle's, so it also creates the rows.
        env_.clients.view().UpdateListBox(t, client, false);
        env_.clients.view().UpdateStatusBar();
      }
      --running;
    });
  }
  while (running.load() > 0) Handle();
  for (std::thread& worker : workers) worker.join();
  // Takes in whatever was queued after the loop's last pass.
  Handle();
  ASSERT_EQ(window_.list().topLevelItemCount(), kThreads);
  // The rows' order depends on which thread came first, so only the logins are compared. Rounds
  // run from 0 to 299, and the last one must be what is shown.
  for (const std::string& login : Column(2)) EXPECT_EQ(login, "round 299");
  EXPECT_EQ(Panel(2), "6 clients");
}

TEST_F(MainWindowTest, WithoutANotificationAreaHidingMinimises) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());  // the offscreen platform has none
  window_.siHideWindowClick();
  EXPECT_TRUE(window_.isMinimized());
  env_.Register("DESK-A", "anna");
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(window_.list().topLevelItemCount(), 1);  // still shown, so still kept up to date
}

TEST_F(MainWindowTest, LanguageFileReachesComponentsByName) {
  FormComponent& form = window_.form();
  EXPECT_TRUE(form.IsForm());
  EXPECT_EQ(form.Name(), "TForm1");
  EXPECT_EQ(form.Property("caption"), "Pellaro");
  std::map<std::string, FormComponent*> by_name;
  for (FormComponent* component : form.Components()) by_name[component->Name()] = component;
  for (const char* name : kFormComponentNames) {
    EXPECT_TRUE(by_name.count(name)) << name;
  }

  EXPECT_TRUE(form.SetProperty("caption", "\xCF\xE5\xEB\xEB\xE0\xF0\xEE"));  // Windows-1251
  EXPECT_EQ(window_.windowTitle(), QString::fromUtf8("Пелларо"));
  FormComponent& list = *by_name["ListView1"];
  EXPECT_EQ(list.ItemCount("columns"), 9);
  EXPECT_EQ(list.ItemProperty("columns", 6, "caption"), "Time last seanse");
  EXPECT_EQ(list.ItemProperty("columns", 4, "width"), "48");
  // Captions go in and come back as the same Windows-1251 bytes, while the widgets themselves hold
  // Unicode, as the window title above shows.
  EXPECT_TRUE(list.SetItemProperty("columns", 0, "caption", "\xD1\xE2\xFF\xE7\xFC"));
  EXPECT_EQ(list.ItemProperty("columns", 0, "caption"), "\xD1\xE2\xFF\xE7\xFC");
  // Nine columns have indexes 0 to 8, so 9 is just past the end and is refused.
  EXPECT_FALSE(list.SetItemProperty("columns", 9, "caption", "x"));
  EXPECT_EQ(by_name["StatusBar1"]->ItemCount("panels"), 4);
  EXPECT_EQ(by_name["StatusBar1"]->ItemProperty("panels", 2, "width"), "150");
  EXPECT_EQ(by_name["Closeprogram1"]->Property("caption"), "Close program");
  EXPECT_EQ(by_name["Timer1"]->Property("interval"), "60000");
  EXPECT_TRUE(by_name["siClose"]->SetProperty("visible", "False"));
  EXPECT_EQ(by_name["siClose"]->Property("visible"), "False");
  // Property values travel as text, and one that does not read as the property's type is refused.
  EXPECT_FALSE(by_name["siClose"]->SetProperty("visible", "maybe"));
  EXPECT_FALSE(by_name["siClose"]->SetProperty("width", "wide"));
  // SpeedForm1 is the locks window, reached by name among the main form's components.
  EXPECT_TRUE(by_name["SpeedForm1"]->SetProperty("caption", "Held"));
  EXPECT_EQ(window_.locks_window().windowTitle(), "Held");
}

}  // namespace
}  // namespace grevik
