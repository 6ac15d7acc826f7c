/*
 * Handles the registry commands of a connection: a handler takes its parameters from the request
 * text, works on the shared client table and, except for BYE, sends one reply. HELO creates the
 * connection's record; the keep-alive update skips a connection that has none, though the reply
 * still goes out. HELO and HELO_UPD end by refreshing the status bar and asking for an export of
 * the connection list, whether or not a record changed.
 */
#include "registry/registry_commands.h"

#include "log/log.h"
#include "protocol/reply.h"
#include "registry/client_text.h"
#include "support/date_time.h"
#include "support/param_text.h"
#include "support/version.h"

namespace grevik {

// The version text is built once here, so GETVERSION only has to put it into each reply.
RegistryCommands::RegistryCommands(TClients& clients)
    : clients_(clients), version_text_(VersionText(ProgramVersion())) {}

void RegistryCommands::Bye(const Request& request) {
  clients_.DisconnectClient(&request.connection, false);
}

void RegistryCommands::Ping(const Request& request) {
  SendStrReply(request, "PONG");
  clients_.TouchClient(&request.connection);
}

void RegistryCommands::Helo(const Request& request) {
  // Checked first so that the escaped copy of the text is built only when trace lines are wanted.
  if (LogWants(kLogTrace)) LogTrace("   UnparsedParams=" + EscapeControlChars(request.text));
  const double version = GetFloat(request.text, "VERSION", 0);
  LogTrace("   Version=" + FloatText(version));
  int32_t reply = -1;
  // Rounding both sides keeps the inexact double of a parsed number from failing the match: 2.3001
  // passes as 2.300, 2.301 does not. A missing VERSION reads as 0 and is refused.
  if (RoundTo(3, version) == RoundTo(3, kProtocolVersion)) {
    TClientItem* client = clients_.ClientOfConnection(&request.connection);
    // A second HELO on the same connection finds its record, so the client keeps its ID while the
    // fields below are overwritten; a PROJECT or MODULE left out goes back to 0.
    if (!client) client = &clients_.Add(&request.connection);
    client->CompName = GetStr(request.text, "COMPUTE");
    // HOTEL supplies the default for OBJNAME.
    client->ObjName = GetStr(request.text, "OBJNAME", GetStr(request.text, "HOTEL"));
    client->ModuleVersion = GetStr(request.text, "ModuleVersion");
    client->ModuleFileName = GetStr(request.text, "ModuleFileName");
    client->FileVersion = GetStr(request.text, "FileVersion");
    client->Login = GetStr(request.text, "USER");
    client->Project = GetInt(request.text, "PROJECT", 0);
    client->Module = GetInt(request.text, "MODULE", 0);
    if (LogWants(kLogTrace)) {
      LogTrace(EscapeControlChars(
          "PARAMETERS(IN): COMPUTER NAME= " + client->CompName + "; LOGIN= " + client->Login +
          "; PROJECT= " + std::to_string(client->Project) +
          "; MODULE= " + std::to_string(client->Module) + "; OBJNAME= " + client->ObjName +
          "; MODULEFILENAME= " + client->ModuleFileName +
          "; MODULEVERSION= " + client->ModuleVersion + "; FILEVERSION= " + client->FileVersion));
    }
    reply = client->ID;
  }
  SendIntReply(request, reply);
  clients_.TouchClient(&request.connection);
  LogTrace("PARAMETERS(OUT): CLIENT.ID= " + std::to_string(reply));
  clients_.view().UpdateStatusBar();
  clients_.RequestConnectListExport();
}

void RegistryCommands::HeloUpd(const Request& request) {
  const int32_t id = GetInt(request.text, "CLIENTID", 0);
  // The record is found by the ID sent, not by the connection. An unknown ID changes no record and
  // is still echoed in the reply.
  const int index = clients_.IndexOfID(id);
  if (index >= 0) clients_.Item(index).Login = GetStr(request.text, "USER");
  SendIntReply(request, id);
  clients_.TouchClient(&request.connection);
  LogTrace("PARAMETERS(OUT): CLIENT.ID= " + std::to_string(id));
  clients_.view().UpdateStatusBar();
  clients_.RequestConnectListExport();
}

void RegistryCommands::KeepAlive(const Request& request) {
  MarkAlive(request.connection);
  LogTrace(std::string("KEEP_ALIVE=") + kAliveText);
  SendStrReply(request, kAliveText);
}

void RegistryCommands::GetVersion(const Request& request) {
  MarkAlive(request.connection);
  const std::string text = SetInt(SetStr({}, "version", version_text_), "isTavrin", 1);
  LogTrace("GETVERSION=" + text);
  SendStrReply(request, text);
}

void RegistryCommands::ConnectList(const Request& request) {
  SendConnectionsList(request, clients_);
}

void RegistryCommands::MarkAlive(const Connection& connection) {
  TClientItem* client = clients_.ClientOfConnection(&connection);
  if (!client) return;
  client->LastAliveTime = Now();
  // 0 means not set yet: the first call stores one time in both fields, later calls move
  // LastAliveTime alone.
  if (client->FirstAliveTime == 0) client->FirstAliveTime = client->LastAliveTime;
}

}  // namespace grevik
