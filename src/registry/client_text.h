// Text forms of client records: the record text that CONNECT_LIST, the connection list and
// the window show, and the helpers it is made of.
#pragma once

#include <cstdint>
#include <string>

#include "registry/client_item.h"

namespace grevik {

class TClients;
struct AccessLists;

// x rounded to n decimals the way the protocol version is compared: x * 10^n plus
// 10^-(n+1), rounded half to even, divided by 10^n.
double RoundTo(int n, double x);

// "1,3" for modules 1 and 3 (bit i-1 is module i); "ALL" (translated) for all twelve.
// Bits above the twelfth are ignored.
std::string ModuleListText(int32_t module);

// The peer address of the record's connection; empty without one.
std::string ClientPeerIP(const TClientItem& client);

// The record's 16 pairs, ID to FIRSTALIVETIME; BLACKLIST from the lists given, or from the
// settings file's current reading.
std::string ClientRecordText(const TClientItem& client, const AccessLists& lists);
std::string ClientRecordText(const TClientItem& client);

// "&CONNECTIONS=" and the record texts, newest first, as list items; empty without records.
std::string ConnectionsText(const TClients& clients);

}  // namespace grevik
