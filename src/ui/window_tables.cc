#include "ui/window_tables.h"

#include <mutex>

#include "support/settings.h"

namespace grevik {

int ClientCount(const TClients* clients) {
  if (!clients) return 0;
  std::lock_guard lock(clients->state().registry_lock);
  return clients->Count();
}

std::vector<LockRowTexts> LockRows(const TLocks* locks) {
  std::vector<LockRowTexts> rows;
  if (!locks) return rows;
  std::lock_guard lock(locks->state().registry_lock);
  rows.reserve(locks->items().size());
  for (const auto& [id, item] : locks->items()) rows.push_back(LockRowCells(*item));
  return rows;
}

std::array<std::string, 3> StatusPanelTexts(const TClients* clients, TDateTime now) {
  const TDateTime start = StartTime();
  return {StartPanelText(start), RunningPanelText(now, start),
          ClientsPanelText(ClientCount(clients))};
}

}  // namespace grevik
