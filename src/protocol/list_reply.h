// List replies: a STR reply whose text is one list of parameter texts ("&LOCKS=" and the
// items joined by "|"). The items are written straight in the form they take in the reply
// text, in one pass, and a long list is built by the connection after RegistryLock is released
// from a copy the handler made under it; its traffic line, when there is one, is written once
// the text is built, with the counter, stamp and place it had when the list was asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/request.h"
#include "support/date_time.h"
#include "support/pair_writer.h"

namespace grevik {

// Writes the items of a list into a reply text: the pairs of each item in the form they take
// there, the item's text escaped as a list item and the whole list as the STR value.
class ListWriter : public PairWriter {
 public:
  ListWriter(std::string* out, std::string_view list_key);

  // Starts the next item.
  void BeginItem();
  void Str(std::string_view key, std::string_view value) override;

 private:
  std::string* out_;
  std::string_view list_key_;
  bool first_ = true;
};

// Writes every item of a list; run once, on whichever thread builds the text.
using ListItems = std::function<void(ListWriter& writer)>;

// The reply text of a list under key with count items (count 0 gives the empty STR reply),
// stamped with now (estimate: about the bytes of the items); the same bytes as SendStrReply of the
// list built with AppendToList.
std::string ListReplyText(const Request& request, TDateTime now, std::string_view key, size_t count,
                          size_t estimate, const ListItems& items);

// Replies the list. A reply of about estimate bytes or more is built later by the connection,
// outside RegistryLock; items must then own what it reads. Call with RegistryLock held.
void SendListReply(const Request& request, std::string_view key, size_t count, size_t estimate,
                   ListItems items);

}  // namespace grevik
