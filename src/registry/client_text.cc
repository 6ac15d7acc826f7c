#include "registry/client_text.h"

#include <cmath>

#include "i18n/text_table.h"
#include "registry/access_list.h"
#include "registry/clients.h"
#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {

double RoundTo(int n, double x) {
  double scale = std::pow(10.0, n);
  // nearbyint follows the default rounding mode: halves go to the even neighbour.
  return std::nearbyint(x * scale + std::pow(10.0, -(n + 1))) / scale;
}

std::string ModuleListText(int32_t module) {
  constexpr int32_t kAllModules = 4095;
  if (module == kAllModules) return GetText(kTextAllModules);
  std::string text;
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

std::string ClientRecordText(const TClientItem& client, const AccessLists& lists) {
  // The keys are distinct, so appending gives the text a SetStr per key would.
  std::string text;
  text.reserve(256 + client.CompName.size() + client.Login.size() + client.ObjName.size() +
               client.ModuleFileName.size() + client.ModuleVersion.size() +
               client.FileVersion.size());
  AppendNewPair(&text, "ID", std::to_string(client.ID));
  AppendNewPair(&text, "COMPNAME", client.CompName);
  AppendNewPair(&text, "LOGIN", client.Login);
  AppendNewPair(&text, "PROJECT", std::to_string(client.Project));
  AppendNewPair(&text, "MODULE", ModuleListText(client.Module));
  AppendNewPair(&text, "REGDATE", FormatCompactDateTime(client.RegTime));
  AppendNewPair(&text, "LASTTIME", FormatCompactDateTime(client.LastTime));
  AppendNewPair(&text, "PEERIP", ClientPeerIP(client));
  AppendNewPair(&text, "PEERPORT",
                std::to_string(client.connection ? client.connection->PeerPort() : 0));
  AppendNewPair(&text, "BLACKLIST", IsClientBlackListed(client, lists) ? "1" : "0");
  AppendNewPair(&text, "OBJNAME", client.ObjName);
  AppendNewPair(&text, "MODULEFILENAME", client.ModuleFileName);
  AppendNewPair(&text, "MODULEVERSION", client.ModuleVersion);
  AppendNewPair(&text, "FILEVERSION", client.FileVersion);
  AppendNewPair(&text, "LASTALIVETIME", FormatCompactDateTime(client.LastAliveTime));
  AppendNewPair(&text, "FIRSTALIVETIME", FormatCompactDateTime(client.FirstAliveTime));
  return text;
}

std::string ClientRecordText(const TClientItem& client) {
  return ClientRecordText(client, *ReadAccessLists());
}

std::string ConnectionsText(const TClients& clients) {
  if (clients.Count() == 0) return {};
  // The same text as AppendToList item by item, built in one pass: that call re-reads the
  // whole text for every record.
  const auto lists = ReadAccessLists();  // one look at the settings for all the records
  std::string text = "&CONNECTIONS=";
  for (int i = clients.Count() - 1; i >= 0; --i) {
    if (i != clients.Count() - 1) text += '|';
    text += ParamEncodeItem(ClientRecordText(clients.Item(i), *lists));
  }
  return text;
}

}  // namespace grevik
