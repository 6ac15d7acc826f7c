#include "registry/client_text.h"

#include <cmath>

#include "i18n/text_table.h"
#include "registry/access_list.h"
#include "registry/clients.h"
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
  std::string text = SetInt({}, "ID", client.ID);
  text = SetStr(text, "COMPNAME", client.CompName);
  text = SetStr(text, "LOGIN", client.Login);
  text = SetInt(text, "PROJECT", client.Project);
  text = SetStr(text, "MODULE", ModuleListText(client.Module));
  text = SetDateTime(text, "REGDATE", client.RegTime);
  text = SetDateTime(text, "LASTTIME", client.LastTime);
  text = SetStr(text, "PEERIP", ClientPeerIP(client));
  text = SetInt(text, "PEERPORT", client.connection ? client.connection->PeerPort() : 0);
  text = SetBool(text, "BLACKLIST", IsClientBlackListed(client, lists));
  text = SetStr(text, "OBJNAME", client.ObjName);
  text = SetStr(text, "MODULEFILENAME", client.ModuleFileName);
  text = SetStr(text, "MODULEVERSION", client.ModuleVersion);
  text = SetStr(text, "FILEVERSION", client.FileVersion);
  text = SetDateTime(text, "LASTALIVETIME", client.LastAliveTime);
  return SetDateTime(text, "FIRSTALIVETIME", client.FirstAliveTime);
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
