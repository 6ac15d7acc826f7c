#include "registry/registry_commands.h"

#include "log/log.h"
#include "protocol/reply.h"
#include "registry/client_text.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/version.h"

namespace grevik {

RegistryCommands::RegistryCommands(TClients& clients)
    : clients_(clients), version_text_(VersionText(ProgramVersion())) {}

void RegistryCommands::Bye(Connection& connection, std::string_view) {
  clients_.DisconnectClient(&connection, false);
}

void RegistryCommands::Ping(Connection& connection, std::string_view request) {
  SendStrReply(&connection, "PONG", request);
  clients_.TouchClient(&connection);
}

void RegistryCommands::Helo(Connection& connection, std::string_view request) {
  if (LogWants(7)) LogTrace("   UnparsedParams=" + EscapeControlChars(request));
  const double version = GetFloat(request, "VERSION", 0);
  LogTrace("   Version=" + FloatText(version));
  int32_t reply = -1;
  if (RoundTo(3, version) == RoundTo(3, kProtocolVersion)) {
    TClientItem* client = clients_.ClientOfConnection(&connection);
    if (!client) client = &clients_.Add(&connection);
    client->CompName = GetStr(request, "COMPUTE");
    client->ObjName = GetStr(request, "OBJNAME", GetStr(request, "HOTEL"));
    client->ModuleVersion = GetStr(request, "ModuleVersion");
    client->ModuleFileName = GetStr(request, "ModuleFileName");
    client->FileVersion = GetStr(request, "FileVersion");
    client->Login = GetStr(request, "USER");
    client->Project = GetInt(request, "PROJECT", 0);
    client->Module = GetInt(request, "MODULE", 0);
    if (LogWants(7)) {
      LogTrace(EscapeControlChars(
          "PARAMETERS(IN): COMPUTER NAME= " + client->CompName + "; LOGIN= " + client->Login +
          "; PROJECT= " + std::to_string(client->Project) +
          "; MODULE= " + std::to_string(client->Module) + "; OBJNAME= " + client->ObjName +
          "; MODULEFILENAME= " + client->ModuleFileName +
          "; MODULEVERSION= " + client->ModuleVersion + "; FILEVERSION= " + client->FileVersion));
    }
    reply = client->ID;
  }
  SendIntReply(&connection, reply, request);
  clients_.TouchClient(&connection);
  LogTrace("PARAMETERS(OUT): CLIENT.ID= " + std::to_string(reply));
  clients_.view().UpdateStatusBar();
  clients_.RequestConnectListExport();
}

void RegistryCommands::HeloUpd(Connection& connection, std::string_view request) {
  const int32_t id = GetInt(request, "CLIENTID", 0);
  const int index = clients_.IndexOfID(id);
  if (index >= 0) clients_.Item(index).Login = GetStr(request, "USER");
  SendIntReply(&connection, id, request);
  clients_.TouchClient(&connection);
  LogTrace("PARAMETERS(OUT): CLIENT.ID= " + std::to_string(id));
  clients_.view().UpdateStatusBar();
  clients_.RequestConnectListExport();
}

void RegistryCommands::KeepAlive(Connection& connection, std::string_view request) {
  MarkAlive(connection);
  LogTrace(std::string("KEEP_ALIVE=") + kAliveText);
  SendStrReply(&connection, kAliveText, request);
}

void RegistryCommands::GetVersion(Connection& connection, std::string_view request) {
  MarkAlive(connection);
  const std::string text = SetInt(SetStr({}, "version", version_text_), "isTavrin", 1);
  LogTrace("GETVERSION=" + text);
  SendStrReply(&connection, text, request);
}

void RegistryCommands::ConnectList(Connection& connection, std::string_view request) {
  SendStrReply(&connection, ConnectionsText(clients_), request);
}

void RegistryCommands::MarkAlive(const Connection& connection) {
  TClientItem* client = clients_.ClientOfConnection(&connection);
  if (!client) return;
  client->LastAliveTime = Now();
  if (client->FirstAliveTime == 0) client->FirstAliveTime = client->LastAliveTime;
}

}  // namespace grevik
