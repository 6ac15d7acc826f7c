// TClientItem: the record of one registered connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "protocol/connection.h"
#include "protocol/traffic_log.h"

namespace grevik {

class TClientItem {
 public:
  int32_t ID = 0;
  Connection* connection = nullptr;  // not owned; valid while the record lives
  std::string CompName;
  std::string ObjName;
  std::string ModuleVersion;
  std::string FileVersion;
  std::string ModuleFileName;
  std::string Login;
  double RegTime = 0;
  double LastTime = 0;
  int32_t Project = 0;
  int32_t Module = 0;
  double LastAliveTime = 0;
  double FirstAliveTime = 0;

  // The traffic file, kept open while the record lives.
  std::unique_ptr<TrafficSink> traffic;
};

}  // namespace grevik
