#include "platform/ipv4.h"

#include <arpa/inet.h>

#include <cstring>

namespace grevik {

bool ParseIPv4(const std::string& text, IPv4Octets* octets) {
  in_addr_t address = inet_addr(text.c_str());
  if (address == INADDR_NONE) return false;
  // Network byte order: the leftmost octet is the first byte in memory.
  std::memcpy(octets->data(), &address, octets->size());
  return true;
}

}  // namespace grevik
