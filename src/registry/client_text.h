// Text forms of client records: the record text that CONNECT_LIST, the connection list and
// the window show, and the helpers it is made of.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/request.h"
#include "registry/client_item.h"
#include "support/pair_writer.h"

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

// What the record text shows of a record, copied under RegistryLock to be written without it.
struct ClientRecord {
  int32_t id = 0;
  std::string comp_name, login;
  int32_t project = 0;
  int32_t module = 0;  // bit i-1 is module i
  TDateTime reg_time = 0, last_time = 0;
  std::string peer_ip;
  int peer_port = 0;
  bool black_list = false;
  std::string obj_name, module_file_name, module_version, file_version;
  TDateTime last_alive_time = 0, first_alive_time = 0;
};

// BLACKLIST from the lists given.
ClientRecord CopyClientRecord(const TClientItem& client, const AccessLists& lists);
// The record's 16 pairs, ID to FIRSTALIVETIME.
void WriteClientRecordPairs(PairWriter& pairs, const ClientRecord& record);

// The record's text; BLACKLIST from the lists given.
std::string ClientRecordText(const TClientItem& client, const AccessLists& lists);

// Replies the record texts, newest first, under "CONNECTIONS" (the empty text without
// records), BLACKLIST from the request batch's lists; a long list is built after RegistryLock
// is released, from copies of the records. Call with RegistryLock held.
void SendConnectionsList(const Request& request, const TClients& clients);

}  // namespace grevik
