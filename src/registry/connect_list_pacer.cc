/*
 * Exports at once or leaves one export due for the scheduler, depending on how long the last
 * export took.
 */
#include "registry/connect_list_pacer.h"

#include "registry/clients.h"
#include "registry/connect_list.h"

namespace grevik {

void ConnectListPacer::Request(const TClients& clients) {
  const auto since = std::chrono::steady_clock::now() - last_export_;
  if (!scheduler_ || clients.Count() <= kUnpacedClients || since >= spacing_) {
    Export(clients);
  } else if (!due_) {
    due_ = true;
    // After an export of 5 ms the spacing is 50 ms; a request 20 ms after its start schedules the
    // remaining 30 ms.
    scheduler_(spacing_ - since);
  }
}

void ConnectListPacer::RunDue(const TClients& clients) {
  if (due_) Export(clients);
}

void ConnectListPacer::Export(const TClients& clients) {
  // Cleared first, so that an immediate export also settles a due one and RunDue then does
  // nothing.
  due_ = false;
  const auto start = std::chrono::steady_clock::now();
  last_export_ = start;
  struct Measure {
    ConnectListPacer& pacer;
    std::chrono::steady_clock::time_point start;
    // Being a destructor, it sets the spacing even when the export throws.
    ~Measure() {
      const auto took = std::chrono::steady_clock::now() - start;
      pacer.spacing_ = took < kPaceAbove ? std::chrono::steady_clock::duration::zero()
                                         : took * kSpacingPerExportTime;
    }
  } measure{*this, start};
  ExportConnectList(clients);
}

}  // namespace grevik
