// TChangeItem: one queued copy of a published change, waiting for its subscription's poll.
#pragma once

#include <cstdint>

#include "support/date_time.h"
#include "support/shared_text.h"

namespace grevik {

class TChangeItem {
 public:
  int32_t ID = 0;           // handed out by the queue; never shown to clients
  int32_t SubscribeID = 0;  // the subscription the copy waits for; it may be gone already
  int32_t ClientID = 0;     // the publisher as its request named it
  int32_t ID1 = 0;
  int32_t ID2 = 0;
  TDateTime Created = 0;
  SharedText ParamStr;  // the publisher's text, shared by the copies of one publication
};

}  // namespace grevik
