// The bound on changes left for subscriptions whose client has gone: kept for a workstation
// that comes back and polls its old subscription, but not for ever and not without limit.
#pragma once

#include "notify/changes.h"
#include "support/date_time.h"

namespace grevik {

struct DepartedLimits {
  int max_age_hours = 24;  // by publication time
  int max_count = 100000;  // both queues together
};

// [general] DepartedChangeHours (24) and DepartedChangeCount (100000); negatives count as 0.
DepartedLimits ReadDepartedLimits();

// Drops departed changes of the two queues, the first published first, while one is older than
// the age limit or more than the count limit wait; logs one line when any went and answers how
// many. Call with RegistryLock held.
int DropDepartedChanges(TChanges& targeted, TChanges& broadcast, const DepartedLimits& limits,
                        TDateTime now);

}  // namespace grevik
