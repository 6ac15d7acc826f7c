/*
 * Reads the two limits from the settings and trims the departed changes of both queues as if they
 * were one queue in publication order. Each pass compares the front changes of the two queues and
 * drops the earlier one. The loop ends at the first front change that satisfies both limits, so
 * nothing behind it is looked at.
 */
#include "notify/departed_changes.h"

#include <algorithm>

#include "log/log.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

DepartedLimits ReadDepartedLimits() {
  const DepartedLimits defaults;
  DepartedLimits limits;
  limits.max_age_hours =
      std::max(0, ReadIniInteger("general", "DepartedChangeHours", defaults.max_age_hours));
  limits.max_count =
      std::max(0, ReadIniInteger("general", "DepartedChangeCount", defaults.max_count));
  return limits;
}

int DropDepartedChanges(TChanges& targeted, TChanges& broadcast, const DepartedLimits& limits,
                        TDateTime now) {
  // Date values count days, so a limit of 24 hours moves the bound back by 1.0.
  const TDateTime oldest_kept = now - limits.max_age_hours / 24.0;
  int dropped = 0;
  for (;;) {
    const TChangeItem* first = targeted.OldestDeparted();
    const TChangeItem* second = broadcast.OldestDeparted();
    TChanges* queue = &targeted;
    if (!first || (second && second->Created < first->Created)) {
      first = second;
      queue = &broadcast;
    }
    if (!first) break;
    const int waiting = targeted.DepartedCount() + broadcast.DepartedCount();
    // The count is taken before the drop: with max_count 2 and three recent changes, one goes and
    // two stay. A max_count of 0 empties both queues whatever the age.
    if (waiting <= limits.max_count && first->Created >= oldest_kept) break;
    queue->DropOldestDeparted();
    ++dropped;
  }
  if (dropped > 0) {
    LogNote(
        SafeFormat("DropDepartedChanges: %d change(s) of subscriptions whose client has gone "
                   "dropped (older than %d h or beyond %d); %d kept",
                   dropped, limits.max_age_hours, limits.max_count,
                   targeted.DepartedCount() + broadcast.DepartedCount()));
  }
  return dropped;
}

}  // namespace grevik
