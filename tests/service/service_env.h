// A folder of the test's own holding the settings file and the unit folder; the process's
// settings file, command line and service environment are restored afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/command_line.h"
#include "support/settings.h"

namespace grevik::testing {

class ServiceEnv : public ::testing::Test {
 protected:
  ServiceEnv() {
    std::string pattern = (std::filesystem::temp_directory_path() / "grevik-svc-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    std::filesystem::create_directory(unit_folder());
    setenv("GREVIK_UNIT_DIR", unit_folder().c_str(), 1);
    unsetenv("INVOCATION_ID");
    saved_ini_ = IniFileName();
    SetIniFileName(folder_ + "/grevik.ini");
  }
  ~ServiceEnv() override {
    SetCommandLine({});
    SetIniFileName(saved_ini_);
    unsetenv("GREVIK_UNIT_DIR");
    unsetenv("INVOCATION_ID");
    std::filesystem::remove_all(folder_);
  }

  void WriteIni(const std::string& text) {
    std::ofstream(folder_ + "/grevik.ini", std::ios::binary) << text;
  }
  void InstallUnit(const std::string& name) {
    std::ofstream(unit_folder() + "/" + name + ".service") << "[Unit]\n";
  }
  std::string unit_folder() const { return folder_ + "/units"; }

  std::string folder_;
  std::string saved_ini_;
};

}  // namespace grevik::testing
