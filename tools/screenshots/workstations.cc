#include "screenshots/workstations.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "client/grevik_client.h"

namespace grevik {

namespace {

struct Workstation {
  const char* helo;
  const char* lock;  // none: holds no lock
};
const Workstation kWorkstations[kStationCount] = {
    {"VERSION=2.3&COMPUTE=RECEPTION-1&USER=anna&PROJECT=3&MODULE=5&HOTEL=Riverside",
     "GroupScheduleID=1207&RoomScheduleID=31&SessionID=A-7731"},
    {"VERSION=2.3&COMPUTE=RECEPTION-2&USER=boris&PROJECT=3&MODULE=1&HOTEL=Riverside",
     "GroupScheduleID=1211&RoomScheduleID=0&SessionID=B-0412"},
    {"VERSION=2.3&COMPUTE=CLUB-BAR&USER=clara&PROJECT=7&MODULE=4095", nullptr},
};

}  // namespace

void RunWorkstations(int port, const std::atomic<bool>& done) {
  std::vector<std::unique_ptr<GrevikClient>> clients;
  try {
    for (const Workstation& station : kWorkstations) {
      clients.push_back(std::make_unique<GrevikClient>());
      clients.back()->Connect("127.0.0.1", port);
      clients.back()->Request("HELO", station.helo, true);
      if (station.lock) clients.back()->Exchange("LOCK", station.lock, true);
    }
  } catch (const std::exception& e) {
    std::cerr << "grevik-screenshots: workstation: " << e.what() << "\n";
  }
  while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace grevik
