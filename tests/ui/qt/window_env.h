// Test surroundings of the Qt window: one offscreen Qt application for the whole program (no
// display needed), and client records on fake connections.
#pragma once

#include <QApplication>

#include "ui/clients_env.h"

namespace grevik {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *app;
}

}  // namespace grevik
