// grevik-screenshots.exe: pictures of the Windows operator window. Runs the server's main
// object with its window, registers three workstations over the command port (two record
// locks among them), waits for the maintenance cycle to list them, and saves the main window
// and the locks window as main-window.png and locks-window.png in the current folder. The
// settings are the program's own, as for grevik.exe (grevik.ini beside it).
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include "screenshots/workstations.h"
#include "server/main_form.h"
#include "support/settings.h"
#include "ui/desktop_window.h"
#include "ui/win/main_window.h"
#include "ui/win/win_api.h"
// GDI+ writes the PNG files; it needs what the lean windows headers leave out, and min and
// max by name.
#include <objidl.h>
// clang-format off
#include <algorithm>
namespace Gdiplus { using std::max; using std::min; }
#include <gdiplus.h>
// clang-format on

namespace grevik {
namespace {

constexpr auto kListWait = std::chrono::seconds(30);
constexpr UINT kPollMs = 250;

// What the screen shows of the window, title bar and frame included.
bool Save(HWND window, const wchar_t* file) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  // The PNG encoder of GDI+.
  const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
  Gdiplus::Bitmap picture(bitmap, nullptr);
  const bool saved = picture.Save(file, &png, nullptr) == Gdiplus::Ok;
  DeleteObject(bitmap);
  std::wcout << (saved ? L"" : L"grevik-screenshots: cannot write ") << file << L"\n";
  return saved;
}

// The steps, one per timer tick: wait for the rows, picture the main window, open the locks
// window, picture it, close it, end.
struct Pictures {
  DesktopWindow* window;
  std::chrono::steady_clock::time_point deadline;
  int step = 0;
  bool saved = true;
};
Pictures* pictures = nullptr;

void CALLBACK TakePictures(HWND, UINT, UINT_PTR, DWORD) {
  Pictures& p = *pictures;
  HWND main = FindWindowW(kMainWindowClass, nullptr);
  HWND list = FindWindowExW(main, nullptr, WC_LISTVIEWW, nullptr);
  switch (p.step) {
    case 0:  // one tick more once listed, for the paint
      if (ListView_GetItemCount(list) >= kStationCount ||
          std::chrono::steady_clock::now() > p.deadline) {
        ++p.step;
      }
      return;
    case 1: {
      p.saved = Save(main, L"main-window.png") && p.saved;
      TBBUTTON button = {};
      HWND bar = FindWindowExW(main, nullptr, TOOLBARCLASSNAMEW, nullptr);
      SendMessageW(bar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&button));
      PostMessageW(main, WM_COMMAND, button.idCommand, 0);  // List locks: modal from here on
      break;
    }
    case 2:
      break;  // the locks window paints
    case 3: {
      HWND locks = FindWindowW(kLocksWindowClass, nullptr);
      p.saved = Save(locks, L"locks-window.png") && p.saved;
      PostMessageW(locks, WM_COMMAND, IDOK, 0);
      break;
    }
    default:
      p.window->Quit();
      return;
  }
  ++p.step;
}

int Run(int argc, char** argv) {
  SetIniFileName(DefaultIniFileName());
  Gdiplus::GdiplusStartupInput gdiplus_input;
  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartup(&gdiplus, &gdiplus_input, nullptr);
  DesktopWindow window(argc, argv);
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::vector<std::thread> pool(2);
  for (std::thread& thread : pool) thread = std::thread([&io] { io.run(); });

  Pictures taken{&window, std::chrono::steady_clock::now() + kListWait};
  pictures = &taken;
  TForm1 form(io, window.view());
  form.FormCreate();
  std::atomic<bool> done{false};
  const int port = ReadProfileInteger("SERVER", "TCPPort", 0, FindSettingsFile("grevik.ini"));
  std::thread workstations(RunWorkstations, port, std::cref(done));
  SetTimer(nullptr, 0, kPollMs, TakePictures);
  window.Run(form.clients(), form.locks());
  Gdiplus::GdiplusShutdown(gdiplus);
  std::wcout.flush();
  // Ends here, threads and all: the pictures are taken, and the server behind them needs no
  // orderly stop.
  ExitProcess(taken.saved ? 0 : 1);
}

}  // namespace
}  // namespace grevik

int main(int argc, char** argv) {
  return grevik::Run(argc, argv);
}
