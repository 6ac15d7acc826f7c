// grevik-screenshots: pictures of the operator window. Runs the server's main object with its
// window on the current display, registers three workstations over the command port (two
// record locks among them), waits for the maintenance cycle to list them, and saves the main
// window and the locks window as PNG files in the folder given. The settings are the
// program's own, as for grevik (grevik.ini beside it).
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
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

namespace grevik {
namespace {

constexpr auto kListWait = std::chrono::seconds(30);

QWidget* TopLevel(const char* name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name) return widget;
  }
  return nullptr;
}

bool Save(QWidget* widget, const std::string& file) {
  if (widget && widget->grab().save(QString::fromStdString(file), "PNG")) {
    std::cout << file << "\n";
    return true;
  }
  std::cerr << "grevik-screenshots: cannot write " << file << "\n";
  return false;
}

// Once every workstation has its row: the main window, then the locks window, then the end.
void TakePictures(DesktopWindow& window, const std::string& folder, bool* saved) {
  QWidget* main = TopLevel("Form1");
  auto* list = main ? main->findChild<QTreeWidget*>("ListView1") : nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kListWait;
  auto* poll = new QTimer(main);
  QObject::connect(poll, &QTimer::timeout, main, [=, &window] {
    if (list->topLevelItemCount() < kStationCount && std::chrono::steady_clock::now() < deadline) {
      return;
    }
    poll->stop();
    *saved = Save(main, folder + "/main-window.png");
    QTimer::singleShot(300, main, [=, &window] {
      auto* locks = main->findChild<QDialog*>("SpeedForm1");
      *saved = Save(locks, folder + "/locks-window.png") && *saved;
      locks->findChild<QPushButton*>("Button1")->click();
      window.Quit();
    });
    main->findChild<QToolButton*>("siListLocks")->click();  // modal until OK above
  });
  poll->start(200);
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: grevik-screenshots FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  SetIniFileName(DefaultIniFileName());
  DesktopWindow window(argc, argv);
  if (!window.Opened()) {
    std::cerr << "grevik-screenshots: no display\n";
    return 1;
  }
  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::vector<std::thread> pool(2);
  for (std::thread& thread : pool) thread = std::thread([&io] { io.run(); });

  bool saved = false;
  {
    TForm1 form(io, window.view());
    form.FormCreate();
    std::atomic<bool> done{false};
    const int port = ReadProfileInteger("SERVER", "TCPPort", 0, FindSettingsFile("grevik.ini"));
    std::thread workstations(RunWorkstations, port, std::cref(done));
    QTimer::singleShot(0, [&] { TakePictures(window, folder, &saved); });
    window.Run(form.clients(), form.locks());
    done = true;
    workstations.join();
    form.FormDestroy();
  }
  io.stop();
  for (std::thread& thread : pool) thread.join();
  return saved ? 0 : 1;
}

}  // namespace
}  // namespace grevik

int main(int argc, char** argv) {
  return grevik::Run(argc, argv);
}
