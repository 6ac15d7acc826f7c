#include "registry/client_text.h"

#include <cmath>
#include <memory>
#include <vector>

#include "i18n/text_table.h"
#include "protocol/list_reply.h"
#include "registry/black_list_check.h"
#include "registry/clients.h"
#include "support/param_text.h"

namespace grevik {

// The small addend lifts exact halves over the tie: for n = 1, 0.25 becomes 2.5 + 0.01 = 2.51 and
// gives 0.3, where 2.5 alone would go to 2. It is positive for negative x too, so -0.25 becomes
// -2.49 and gives -0.2.
double RoundTo(int n, double x) {
  double scale = std::pow(10.0, n);
  // nearbyint follows the default rounding mode: halves go to the even neighbour.
  return std::nearbyint(x * scale + std::pow(10.0, -(n + 1))) / scale;
}

std::string ModuleListText(int32_t module) {
  constexpr int32_t kAllModules = 4095;
  // Only the exact value matches: 8191, with a thirteenth bit set, comes out as the numbers 1 to
  // 12 instead.
  if (module == kAllModules) return GetText(kTextAllModules);
  std::string text;
  // 6 has bits 1 and 2 set and gives "2,3"; 0 gives an empty text.
  for (int i = 1; i <= 12; ++i) {
    if ((module & (1 << (i - 1))) == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(i);
  }
  return text;
}

std::string ClientPeerIP(const TClientItem& client) {
  return client.connection ? client.connection->PeerIP() : std::string();
}

ClientRecord CopyClientRecord(const TClientItem& client, const AccessLists& lists) {
  ClientRecord record;
  record.id = client.ID;
  record.comp_name = client.CompName;
  record.login = client.Login;
  record.project = client.Project;
  record.module = client.Module;
  record.reg_time = client.RegTime;
  record.last_time = client.LastTime;
  record.peer_ip = ClientPeerIP(client);
  // A record without a connection gets port 0, beside the empty address.
  record.peer_port = client.connection ? client.connection->PeerPort() : 0;
  record.black_list = IsClientBlackListed(client, lists);
  record.obj_name = client.ObjName;
  record.module_file_name = client.ModuleFileName;
  record.module_version = client.ModuleVersion;
  record.file_version = client.FileVersion;
  record.last_alive_time = client.LastAliveTime;
  record.first_alive_time = client.FirstAliveTime;
  return record;
}

// The order of these calls is the order of the pairs in the output.
void WriteClientRecordPairs(PairWriter& pairs, const ClientRecord& record) {
  pairs.Int("ID", record.id);
  pairs.Str("COMPNAME", record.comp_name);
  pairs.Str("LOGIN", record.login);
  pairs.Int("PROJECT", record.project);
  pairs.Str("MODULE", ModuleListText(record.module));
  pairs.DateTime("REGDATE", record.reg_time);
  pairs.DateTime("LASTTIME", record.last_time);
  pairs.Str("PEERIP", record.peer_ip);
  pairs.Int("PEERPORT", record.peer_port);
  pairs.Bool("BLACKLIST", record.black_list);
  pairs.Str("OBJNAME", record.obj_name);
  pairs.Str("MODULEFILENAME", record.module_file_name);
  pairs.Str("MODULEVERSION", record.module_version);
  pairs.Str("FILEVERSION", record.file_version);
  pairs.DateTime("LASTALIVETIME", record.last_alive_time);
  pairs.DateTime("FIRSTALIVETIME", record.first_alive_time);
}

std::string ClientRecordText(const TClientItem& client, const AccessLists& lists) {
  ParamTextWriter text;
  WriteClientRecordPairs(text, CopyClientRecord(client, lists));
  return text.Take();
}

void SendConnectionsList(const Request& request, const TClients& clients) {
  constexpr size_t kFixedBytes = 320;  // the keys, times and numbers of a record
  const AccessLists& lists = request.batch.access_lists();
  auto records = std::make_shared<std::vector<ClientRecord>>();
  records->reserve(clients.Count());
  size_t estimate = 0;
  for (int i = clients.Count() - 1; i >= 0; --i) {
    const ClientRecord& record = records->emplace_back(CopyClientRecord(clients.Item(i), lists));
    estimate += kFixedBytes + record.comp_name.size() + record.login.size() +
                record.obj_name.size() + record.module_file_name.size() +
                record.module_version.size() + record.file_version.size();
  }
  const size_t count = records->size();
  SendListReply(request, "CONNECTIONS", count, estimate, [records](ListWriter& writer) {
    for (const ClientRecord& record : *records) {
      writer.BeginItem();
      WriteClientRecordPairs(writer, record);
    }
  });
}

}  // namespace grevik
