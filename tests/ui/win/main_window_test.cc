/*
 * Drives the real main window with Win32 messages and reads the results back from its controls.
 * The fixture ties client records to the window's view; changes to them are posted, so they show
 * only after Handle has emptied the thread's queue. List rows also need a maintenance cycle. A
 * modal window keeps the test inside its own message loop, so the function that inspects and
 * closes it is posted through LoopRunner before the window is opened.
 */
#include "ui/win/main_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "i18n/form_texts.h"
#include "protocol/registry_lock.h"
#include "support/settings.h"
#include "testing/temp_folder.h"
#include "ui/clients_env.h"
#include "ui/win/status_bar.h"
#include "ui/win/win_text.h"

namespace grevik {
namespace {

// Runs a function from the thread's message loop, whichever loop that is (a modal one too):
// a message-only window takes it from a posted message.
class LoopRunner {
 public:
  // Each fixture registers the class again. Once the name is taken the call fails, and the window
  // is made from the class already there.
  LoopRunner() {
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"GrevikTestLoopRunner";
    RegisterClassW(&window_class);
    hwnd_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                            nullptr, window_class.hInstance, nullptr);
  }
  ~LoopRunner() { DestroyWindow(hwnd_); }

  // The copy on the heap belongs to the message until Proc receives it. Variables the function
  // captures by reference must still exist when the loop runs it.
  void Post(std::function<void()> run) {
    PostMessageW(hwnd_, WM_APP, 0, reinterpret_cast<LPARAM>(new std::function<void()>(run)));
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_APP) return DefWindowProcW(hwnd, message, wparam, lparam);
    // Takes the copy back from the message, so it is deleted after its single run.
    std::unique_ptr<std::function<void()>> run(reinterpret_cast<std::function<void()>*>(lparam));
    (*run)();
    return 0;
  }
  HWND hwnd_;
};

// The first dialog among this thread's top-level windows, or null when there is none. "#32770" is
// the system's window class for dialogs, message boxes included.
HWND MessageBoxOfThread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) != L"#32770") return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        // FALSE ends the enumeration, so a later dialog does not replace the one found.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

class WinMainWindowTest : public ::testing::Test {
 protected:
  WinMainWindowTest() : env_(window_.view()) {
    window_.Attach(&env_.clients, &locks_);
    window_.Show();
  }

  // The message loop's share: the posted updates reach the window.
  void Handle() {
    // Peeking returns at once when the queue is empty, where GetMessageW would wait. The null
    // window takes messages for every window of the thread.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  std::vector<std::string> Column(HWND list, int column) const {
    std::vector<std::string> cells;
    for (int row = 0; row < RowCount(list); ++row) cells.push_back(RowCellText(list, row, column));
    return cells;
  }
  std::vector<std::string> Column(int column) const { return Column(window_.list(), column); }
  std::string Panel(int index) const { return PanelText(window_.status_bar(), index); }
  // The command of the toolbar's button at index.
  int ButtonCommand(int index) const {
    // Tests know a button by its position, while WM_COMMAND and TB_ISBUTTONHIDDEN want its command
    // number; this turns one into the other.
    TBBUTTON button = {};
    SendMessageW(window_.speed_bar(), TB_GETBUTTON, index, reinterpret_cast<LPARAM>(&button));
    return button.idCommand;
  }
  bool Shown() const { return IsWindowVisible(window_.hwnd()) != 0; }

  // The order of these members matters: env_ is built with window_'s view and locks_ with env_'s
  // state. They are destroyed in reverse, so each outlives what was built on it.
  MainWindow window_;
  ClientsEnv env_;
  TLocks locks_{env_.state};
  LoopRunner loop_;
};

TEST_F(WinMainWindowTest, HeloAndByeReachTheListThroughTheMessageQueue) {
  TClientItem& anna = env_.Register("DESK-A", "anna");  // HELO
  env_.Touch(anna);
  Handle();
  EXPECT_TRUE(Column(0).empty());  // no row before the maintenance cycle
  EXPECT_EQ(Panel(2), "1 clients");

  TClientItem& boris = env_.Register("\xCA\xC0\xD1\xD1\xC0-2", "boris");  // Cyrillic
  // The cycle runs on a thread of its own and never waits for the window: it is done before
  // the window has looked at its queue.
  std::thread cycle([&] {
    std::lock_guard lock(env_.state.registry_lock);
    env_.MaintenanceCycle();
  });
  // While this thread waits here it handles no messages. A cycle that sent to the window instead
  // of posting would never finish, and the test would hang.
  cycle.join();
  EXPECT_TRUE(Column(0).empty());
  Handle();
  // The newest client comes first: boris registered after anna.
  EXPECT_EQ(Column(0),
            (std::vector<std::string>{std::to_string(boris.ID), std::to_string(anna.ID)}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"\xCA\xC0\xD1\xD1\xC0-2", "DESK-A"}));
  // Asks the control for UTF-16 directly, for row 0 and column 1, to show that it holds real
  // Unicode characters and not single bytes taken for characters.
  wchar_t wide[32] = {};
  LVITEMW cell = {};
  cell.iSubItem = 1;
  cell.pszText = wide;
  cell.cchTextMax = 32;
  SendMessageW(window_.list(), LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&cell));
  EXPECT_EQ(std::wstring(wide), L"\x041A\x0410\x0421\x0421\x0410-2");

  env_.Disconnect(boris);  // BYE
  Handle();
  EXPECT_EQ(Column(1), std::vector<std::string>{"DESK-A"});
  // Two were registered and one has left, so the count is back to one.
  EXPECT_EQ(Panel(2), "1 clients");

  // Times are counted in days, so 25.0 / 24 is 25 hours after the start. The panel shows hours and
  // minutes without the full day: "01:00".
  window_.SetClock([] { return StartTime() + 25.0 / 24; });
  window_.UpdateStatusBar();
  EXPECT_EQ(Panel(1), "01:00");
  EXPECT_EQ(Panel(0).size(), 16u);  // dd.mm.yyyy hh:nn
}

TEST_F(WinMainWindowTest, AHeaderClickSortsTheListView) {
  for (const char* computer : {"beta", "Alpha", "gamma"}) env_.Register(computer, "u");
  env_.MaintenanceCycle();
  Handle();
  // Rows start newest first, so row 0 is the last one registered.
  ListView_SetItemState(window_.list(), 0, LVIS_SELECTED, LVIS_SELECTED);  // gamma
  auto click = [&](int column) {
    // Built by hand as the list view would send it to its parent, which saves simulating the
    // mouse.
    NMLISTVIEW notice = {};
    notice.hdr.hwndFrom = window_.list();
    notice.hdr.code = LVN_COLUMNCLICK;
    notice.iSubItem = column;
    SendMessageW(window_.hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
  };
  click(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(ListView_GetNextItem(window_.list(), -1, LVNI_SELECTED), 2);  // it moved along
  // A second click on the same column turns the order round.
  click(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
}

TEST_F(WinMainWindowTest, TrayIconHidesAndBringsBackTheWindow) {
  const NOTIFYICONDATAW& icon = window_.tray().data();
  ASSERT_TRUE(window_.tray().active());
  // With no flags set, NIM_MODIFY changes nothing but still fails when the shell has no icon with
  // this window and ID. Its result therefore tells whether the icon exists.
  NOTIFYICONDATAW probe = icon;
  probe.uFlags = 0;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));  // the shell has it

  SendMessageW(window_.list(), WM_KEYDOWN, VK_ESCAPE, 0);  // Esc in the list
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));  // hiding keeps the icon
  env_.Register("DESK-A", "anna");
  env_.MaintenanceCycle();  // nothing for a hidden window
  Handle();
  // Plays the shell's part: the icon's ID goes in wParam and the mouse message in lParam.
  SendMessageW(icon.hWnd, icon.uCallbackMessage, icon.uID, WM_RBUTTONUP);
  EXPECT_TRUE(Shown());
  Handle();
  // The cycle run while hidden left nothing in the queue to catch up with, so showing the window
  // alone brings no rows.
  EXPECT_TRUE(Column(0).empty());  // rows come back with the next cycle
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(Column(1), std::vector<std::string>{"DESK-A"});

  std::map<std::string, FormComponent*> by_name;
  for (FormComponent* component : window_.form().Components()) {
    by_name[component->Name()] = component;
  }
  ASSERT_TRUE(by_name["RxTrayIcon1"]->SetProperty("active", "False"));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &probe));  // deleted from the shell
  ASSERT_TRUE(by_name["RxTrayIcon1"]->SetProperty("active", "True"));
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &probe));
}

TEST_F(WinMainWindowTest, CloseIsRefusedWhileAClientIsRegistered) {
  int closes = 0;
  window_.SetOnClose([&] { ++closes; });
  TClientItem& client = env_.Register("DESK-A", "anna");
  std::wstring refusal;
  // Posted before the click, because the click does not return until the message box is answered.
  loop_.Post([&] {
    HWND box = MessageBoxOfThread();
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    refusal = text;
    // IDOK is what the OK button would send. As it is posted, this function returns before the box
    // acts on it.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  window_.Closeprogram1Click();  // the warning's own loop runs the check above
  EXPECT_EQ(Cp1251Text(refusal),
            "There are connections to the Pellaro.\r\nPlease disconnect clients and repeat the "
            "operation.");
  EXPECT_TRUE(Shown());
  EXPECT_EQ(closes, 0);
  SendMessageW(window_.hwnd(), WM_CLOSE, 0, 0);  // only the program's own close ends it
  EXPECT_TRUE(Shown());

  env_.Disconnect(client);
  SendMessageW(window_.hwnd(), WM_COMMAND, ButtonCommand(2), 0);  // the toolbar's "Close"
  EXPECT_FALSE(Shown());
  // One in all: neither the refused attempt nor WM_CLOSE called the handler.
  EXPECT_EQ(closes, 1);
}

TEST_F(WinMainWindowTest, LocksWindowListsACopyModallyAndForgetsIt) {
  TClientItem& holder = env_.Register("DESK-A", "anna");
  auto add_lock = [&](int ref1) { TakeRecordLock(locks_, holder, ref1); };
  // Opens the window; while it is up, copies its rows, takes a lock, and closes it with key.
  auto open = [&](WPARAM key) {
    // Filled by the posted function while siListLocksClick is still running, so both locals are
    // alive when it writes to them.
    std::vector<std::vector<std::string>> rows;
    bool owner_disabled = false;
    loop_.Post([&] {
      HWND list = window_.locks_window().list();
      for (int row = 0; row < RowCount(list); ++row) {
        rows.push_back({RowCellText(list, row, 0), RowCellText(list, row, 1),
                        RowCellText(list, row, 3), RowCellText(list, row, 6)});
      }
      // Recorded here and checked after closing, since a modal window disables its owner only
      // while it is up.
      owner_disabled = !IsWindowEnabled(window_.hwnd());
      add_lock(99);  // taken while the window is open: not listed
      PostMessageW(list, WM_KEYDOWN, key, 0);
    });
    window_.siListLocksClick();
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(window_.hwnd()));
    EXPECT_FALSE(IsWindowVisible(window_.locks_window().hwnd()));
    EXPECT_EQ(RowCount(window_.locks_window().list()), 0);
    return rows;
  };

  // Nothing is locked yet, so no rows are copied, but the posted function leaves lock 99 behind
  // for the next opening.
  EXPECT_TRUE(open(VK_ESCAPE).empty());
  add_lock(5);
  const std::string id = std::to_string(holder.ID);
  // Lists 99 from the first opening, then 5, numbered in the order taken. This opening adds 99
  // again, so the next one has three rows: a repeated reference gets a row of its own.
  EXPECT_EQ(open(VK_RETURN),
            (std::vector<std::vector<std::string>>{{id, "1", "99", ""}, {id, "2", "5", ""}}));
  EXPECT_EQ(open(VK_ESCAPE).size(), 3u);
  DropRecordLocks(locks_, holder);
}

TEST_F(WinMainWindowTest, LanguageFileReachesTheControlsByName) {
  FormComponent& form = window_.form();
  EXPECT_TRUE(form.IsForm());
  EXPECT_EQ(form.Name(), "TForm1");
  std::map<std::string, FormComponent*> by_name;
  for (FormComponent* component : form.Components()) by_name[component->Name()] = component;
  for (const char* name : kFormComponentNames) {
    EXPECT_TRUE(by_name.count(name)) << name;
  }
  EXPECT_EQ(by_name["ListView1"]->ItemProperty("columns", 6, "caption"), "Time last seanse");
  EXPECT_EQ(by_name["ListView1"]->ItemProperty("columns", 8, "width"), "50");
  EXPECT_EQ(by_name["StatusBar1"]->ItemProperty("panels", 2, "width"), "150");
  EXPECT_EQ(by_name["Closeprogram1"]->Property("caption"), "Close program");
  EXPECT_EQ(by_name["siHideWindow"]->Property("caption"), "Hide window");
  EXPECT_EQ(by_name["Timer1"]->Property("interval"), "60000");
  EXPECT_EQ(by_name["Button1"]->Property("caption"), "OK");

  TempFolder folder;
  // A list item is written as the list's name and its index: columns0 is item 0 of columns,
  // panels3 item 3 of panels. The element tform1 has to match the form TForm1 despite the
  // difference in case, and the element for an unknown control must not stop the rest.
  folder.Write("russian.lng",
               "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<xml><tform1 "
               "caption=\"\xCF\xE5\xEB\xEB\xE0\xF0\xEE\">"
               "<siListLocks caption=\"\xC1\xEB\xEE\xEA\xE8\xF0\xEE\xE2\xEA\xE8\"/>"
               "<siClose visible=\"False\"/>"
               "<ListView1><columns0 caption=\"\xD1\xE2\xFF\xE7\xFC\" width=\"70\"/></ListView1>"
               "<StatusBar1><panels3 width=\"90\"/></StatusBar1>"
               "<Closeprogram1 caption=\"\xC2\xFB\xF5\xEE\xE4\"/>"
               "<SpeedForm1 caption=\"\xC1\xEB\xEE\xEA\xE8\xF0\xEE\xE2\xEA\xE8\"/>"
               "<Button1 caption=\"\xC3\xEE\xF2\xEE\xE2\xEE\"/>"
               "<NoSuchControl caption=\"x\"/></tform1></xml>");
  ApplyFormTexts(&form, folder.Path() + "russian.lng");
  wchar_t text[64] = {};
  GetWindowTextW(window_.hwnd(), text, 64);
  // Read as UTF-16, so this also checks that the file's Windows-1251 bytes were converted on the
  // way to the title.
  EXPECT_EQ(std::wstring(text), L"\x041F\x0435\x043B\x043B\x0430\x0440\x043E");
  EXPECT_EQ(by_name["siListLocks"]->Property("caption"),
            "\xC1\xEB\xEE\xEA\xE8\xF0\xEE\xE2\xEA\xE8");
  // A hidden button keeps its position in the toolbar, so index 2 still finds its command.
  EXPECT_NE(SendMessageW(window_.speed_bar(), TB_ISBUTTONHIDDEN, ButtonCommand(2), 0), 0);
  EXPECT_EQ(by_name["ListView1"]->ItemProperty("columns", 0, "caption"), "\xD1\xE2\xFF\xE7\xFC");
  EXPECT_EQ(ListView_GetColumnWidth(window_.list(), 0), 70);
  EXPECT_EQ(PanelWidth(window_.status_bar(), 3), 90);
  // The file does not mention panel 2, which must keep its width when its neighbour changes.
  EXPECT_EQ(PanelWidth(window_.status_bar(), 2), 150);
  EXPECT_EQ(by_name["Closeprogram1"]->Property("caption"), "\xC2\xFB\xF5\xEE\xE4");
  // The locks window is a separate window, yet its title and button take their texts from elements
  // inside the main form's.
  EXPECT_EQ(WindowText(window_.locks_window().hwnd()), "\xC1\xEB\xEE\xEA\xE8\xF0\xEE\xE2\xEA\xE8");
  EXPECT_EQ(WindowText(window_.locks_window().ok_button()), "\xC3\xEE\xF2\xEE\xE2\xEE");
}

}  // namespace
}  // namespace grevik
