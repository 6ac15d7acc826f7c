// AccessIndex: the enabled entries of one access list, looked up instead of scanned, so that a
// check costs the same for ten entries and for millions. It answers exactly as the scan in
// file order: a hit when an entry equals the peer address text or the computer name, or when
// an address entry covers the peer address (an octet 0 stands for any value).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipv4.h"
#include "support/grow_bytes.h"

namespace grevik {

// The peer's side of a check, upper-cased and parsed once for both lists.
struct AccessPeer {
  std::string address_text;
  std::string computer;
  bool parsed = false;
  IPv4Octets octets{};
};
AccessPeer MakeAccessPeer(const std::string& peer_ip, const std::string& comp_name);

class AccessIndex {
 public:
  // An enabled entry's name, trimmed and upper-cased.
  void Add(std::string_view name);
  // Sorts what Add gathered; call once, before the first Lists.
  void Finish();

  bool empty() const { return count_ == 0; }
  bool Lists(const AccessPeer& peer) const;

 private:
  bool HasName(std::string_view name) const;
  // Where name is, or the empty slot where it would go.
  size_t SlotOf(std::string_view name) const;
  void Grow();
  std::string_view NameAt(uint32_t offset) const;

  size_t count_ = 0;
  size_t distinct_ = 0;
  // Every distinct name, each followed by "=", which no name holds.
  GrowBytes names_;
  // Open addressing over names_: offset + 1, 0 for an empty slot; a power of two long.
  std::vector<uint32_t> slots_;
  // Address entries by the set of their 0 octets (bit i for octet i), each a sorted list of
  // the addresses as 32-bit numbers, leftmost octet highest.
  std::array<std::vector<uint32_t>, 16> patterns_;
};

}  // namespace grevik
