// TSubscribeItem: one subscription to a kind of change, targeted or broadcast.
#pragma once

#include <cstdint>
#include <string>

#include "support/date_time.h"

namespace grevik {

class TSubscribeItem {
 public:
  int32_t ID = 0;        // handed out by the list, never reused
  int32_t ClientID = 0;  // the subscriber as its request named it
  int32_t Kind = 0;      // compared for equality only
  TDateTime Created = 0;
  std::string ParamStr;  // DATE0 and DATE1 bound a targeted subscription's period
  // Its ClientID named no connected client, so no disconnect will end it: what waits for it
  // counts as departed from the start.
  bool Departed = false;
};

}  // namespace grevik
