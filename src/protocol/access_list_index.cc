#include "protocol/access_list_index.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

#include "platform/memory.h"
#include "support/ansi.h"

namespace grevik {
namespace {

// A table this long or longer gives its memory back when it grows.
constexpr size_t kTrimAfterSlots = size_t{1} << 18;

uint32_t AddressNumber(const IPv4Octets& octets) {
  return static_cast<uint32_t>(octets[0]) << 24 | static_cast<uint32_t>(octets[1]) << 16 |
         static_cast<uint32_t>(octets[2]) << 8 | octets[3];
}

// Bit i set when octet i (leftmost first) is 0.
unsigned ZeroOctets(const IPv4Octets& octets) {
  unsigned mask = 0;
  for (size_t i = 0; i < octets.size(); ++i) {
    if (octets[i] == 0) mask |= 1u << i;
  }
  return mask;
}

uint32_t Masked(uint32_t address, unsigned zero_octets) {
  for (unsigned i = 0; i < 4; ++i) {
    if (zero_octets & (1u << i)) address &= ~(0xFFu << (24 - 8 * i));
  }
  return address;
}

}  // namespace

AccessPeer MakeAccessPeer(const std::string& peer_ip, const std::string& comp_name) {
  AccessPeer peer;
  peer.address_text = AnsiUpperCase(peer_ip);
  peer.computer = AnsiUpperCase(comp_name);
  peer.parsed = ParseIPv4(peer.address_text, &peer.octets);
  return peer;
}

void AccessIndex::Add(std::string_view name) {
  ++count_;
  IPv4Octets octets;
  if (ParseIPv4(std::string(name), &octets)) {
    patterns_[ZeroOctets(octets)].push_back(AddressNumber(octets));
  }
  // At most three slots in four taken, so that a miss ends after a few probes.
  if (4 * (distinct_ + 1) > 3 * slots_.size()) Grow();
  const size_t slot = SlotOf(name);
  if (slots_[slot] != 0) return;
  if (names_.size() + name.size() + 1 >= std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("access list too long");
  }
  ++distinct_;
  slots_[slot] = static_cast<uint32_t>(names_.size()) + 1;
  names_.Append(name);
  names_.Append("=");
}

void AccessIndex::Finish() {
  for (std::vector<uint32_t>& addresses : patterns_) {
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    addresses.shrink_to_fit();
  }
}

bool AccessIndex::Lists(const AccessPeer& peer) const {
  if (count_ == 0) return false;
  if (HasName(peer.address_text) || HasName(peer.computer)) return true;
  if (!peer.parsed) return false;
  const uint32_t address = AddressNumber(peer.octets);
  for (unsigned zero_octets = 0; zero_octets < patterns_.size(); ++zero_octets) {
    const std::vector<uint32_t>& addresses = patterns_[zero_octets];
    if (!addresses.empty() &&
        std::binary_search(addresses.begin(), addresses.end(), Masked(address, zero_octets))) {
      return true;
    }
  }
  return false;
}

bool AccessIndex::HasName(std::string_view name) const {
  return !slots_.empty() && slots_[SlotOf(name)] != 0;
}

size_t AccessIndex::SlotOf(std::string_view name) const {
  const size_t mask = slots_.size() - 1;
  for (size_t slot = std::hash<std::string_view>()(name) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0 || NameAt(slots_[slot] - 1) == name) return slot;
  }
}

std::string_view AccessIndex::NameAt(uint32_t offset) const {
  const std::string_view rest = names_.view().substr(offset);
  return rest.substr(0, rest.find('='));
}

void AccessIndex::Grow() {
  const size_t old_size = slots_.size();
  {
    std::vector<uint32_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, old_size * 2), 0);
    for (uint32_t offset : old) {
      if (offset != 0) slots_[SlotOf(NameAt(offset - 1))] = offset;
    }
  }
  // What a long list outgrew (the table before, and the names and addresses as they grew) is
  // given back now, so that reading it never needs much more than what it keeps.
  if (old_size >= kTrimAfterSlots) ReturnFreeMemory();
}

}  // namespace grevik
