#include "server/main_form.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <mutex>

#include "i18n/tavrin_language.h"
#include "log/log.h"
#include "log/report_exception.h"
#include "notify/departed_changes.h"
#include "platform/memory.h"
#include "protocol/command_batch.h"
#include "registry/black_list_check.h"
#include "support/param_text.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

template <typename Commands>
void AddCommand(CommandTable& table, const char* word, Commands& commands,
                void (Commands::*handler)(const Request&), std::string stop_text = {}) {
  table.Add(
      word, [&commands, handler](const Request& request) { (commands.*handler)(request); },
      std::move(stop_text));
}

}  // namespace

TForm1::TForm1(boost::asio::io_context& io, OperatorView& view)
    : view_(view),
      registry_commands_(clients_),
      lock_commands_(clients_, locks_),
      lock2_commands_(clients_, locks2_),
      notify_commands_(clients_, subscribes_, changes_),
      notify_all_commands_(clients_, subscribes_all_, changes_all_),
      listener_(io, *this, state_.counters),
      api_({clients_, locks_, locks2_, subscribes_, subscribes_all_, changes_, changes_all_}),
      http_(io) {
  // A client's holdings go with it: locks first, then subscriptions and published changes.
  RemoveLocksOnDisconnect(clients_, locks_);
  RemoveLocksOnDisconnect(clients_, locks2_);
  RemoveNotifyOnDisconnect(clients_, subscribes_, changes_);
  RemoveNotifyOnDisconnect(clients_, subscribes_all_, changes_all_);
  BuildCommandTable();
  PaceConnectListExports(io);
}

void TForm1::RunDueConnectListExport() {
  std::lock_guard lock(state_.registry_lock);
  LogBatch log_lines;
  try {
    clients_.connect_list_pacer().RunDue(clients_);
  } catch (const std::exception& e) {
    ReportException("ExportConnectList", &e);
  }
}

void TForm1::PaceConnectListExports(boost::asio::io_context& io) {
  export_timer_ = std::make_unique<boost::asio::steady_timer>(boost::asio::make_strand(io));
  clients_.connect_list_pacer().SetScheduler([this](auto delay) {
    boost::asio::post(export_timer_->get_executor(), [this, delay] {
      export_timer_->expires_after(delay);
      export_timer_->async_wait([this](const boost::system::error_code& error) {
        if (!error) RunDueConnectListExport();
      });
    });
  });
}

// The protocol's matching order.
void TForm1::BuildCommandTable() {
  AddCommand(commands_, "BYE", registry_commands_, &RegistryCommands::Bye);
  AddCommand(commands_, "PING", registry_commands_, &RegistryCommands::Ping);
  AddCommand(commands_, "HELO", registry_commands_, &RegistryCommands::Helo);
  AddCommand(commands_, "LOCK", lock_commands_, &LockCommands::Lock);
  AddCommand(commands_, "UNLOCK", lock_commands_, &LockCommands::Unlock);
  AddCommand(commands_, "SUBSCRIBE", notify_commands_, &NotifyCommands::Subscribe);
  AddCommand(commands_, "UNSUBSCRIBE", notify_commands_, &NotifyCommands::Unsubscribe);
  AddCommand(commands_, "CHANGE", notify_commands_, &NotifyCommands::Change);
  AddCommand(commands_, "ISCHANGE", notify_commands_, &NotifyCommands::IsChange);
  AddCommand(commands_, "SUBSCRIBE_ALL", notify_all_commands_, &NotifyAllCommands::SubscribeAll);
  AddCommand(commands_, "UNSUBSCRIBE_ALL", notify_all_commands_,
             &NotifyAllCommands::UnsubscribeAll);
  AddCommand(commands_, "CHANGE_ALL", notify_all_commands_, &NotifyAllCommands::ChangeAll);
  AddCommand(commands_, "ISCHANGE_ALL", notify_all_commands_, &NotifyAllCommands::IsChangeAll);
  AddCommand(commands_, "CONNECT_LIST", registry_commands_, &RegistryCommands::ConnectList);
  AddCommand(commands_, "LOCK2", lock2_commands_, &Lock2Commands::Lock2);
  AddCommand(commands_, "UNLOCK2", lock2_commands_, &Lock2Commands::Unlock2);
  AddCommand(commands_, "UPDLOCK2", lock2_commands_, &Lock2Commands::UpdLock2);
  AddCommand(commands_, "LOCK_LIST", lock_commands_, &LockCommands::LockList);
  AddCommand(commands_, "LOCK2_LIST", lock2_commands_, &Lock2Commands::Lock2List);
  AddCommand(commands_, "HELO_UPD", registry_commands_, &RegistryCommands::HeloUpd,
             kHeloUpdStopText);
  AddCommand(commands_, "KEEP_ALIVE", registry_commands_, &RegistryCommands::KeepAlive);
  AddCommand(commands_, "GETVERSION", registry_commands_, &RegistryCommands::GetVersion);
}

void TForm1::FormCreate() {
  // The SERVER section always comes from grevik.ini; every other section from IniFileName,
  // which is the same file unless the program file was renamed.
  const std::string server_settings = FindSettingsFile("grevik.ini");
  SetIniFileName(DefaultIniFileName());
  TavrinLanguage().TranslateWindow(view_.TranslatableForm());

  ReadServerSettings(server_settings);
  // The lists are in force before the first connection and read again on every edit.
  access_list_watch_.Start();
  change_budget_.SetLimits(ReadChangeLimits());
  // Traffic lines of all connections reach their files in batches, one write per file.
  state_.traffic_files.Start();
  // The maintenance thread runs before the listener opens; its first cycle comes 10 s later.
  maintenance_ = std::make_unique<MaintenanceCycle>(clients_, locks_, keep_alive_timeout_,
                                                    check_for_graceful_disconnect_);
  timer_thread_.OnTimer = [this](bool need_lock) {
    LogBatch log_lines;
    maintenance_->UpdateClients(need_lock);
    DropDepartedChanges(changes_, changes_all_, ReadDepartedLimits(), Now());
    KeepQueuedChangesBound(change_budget_);
    // What a burst freed goes back to the system.
    ReturnFreeMemory();
    if (AfterMaintenance) AfterMaintenance(clients_.Count());
  };
  maintenance_->SetLogRetention(ReadLogRetention());
  timer_thread_.AfterTimer = [this] { maintenance_->TidyLogFiles(); };
  timer_thread_.Start();

  LogMessage("TCPHost=" + tcp_host_);
  LogMessage("TCPPort=" + std::to_string(tcp_port_));
  listener_.SetBindings(tcp_host_, tcp_port_);
  listener_.Activate();
  LogMessage("Server starting OK ...");

  if (ReadIniInteger("HTTPServer", "Api", 1) != 0) api_.Register(http_);
  // HTTP bodies count against the commands' output bound, and only while it has room.
  http_.SetOutputBound([budget = listener_.shared_output()](size_t n) { return budget->TryAdd(n); },
                       [budget = listener_.shared_output()](size_t n) { budget->Remove(n); });
  http_.StartHTTPServer();
  api_.SetServing(http_.Active());
  api_.SetListening({SafeFormat("%s:%d", tcp_host_, tcp_port_), http_.ListeningText()});

  view_.UpdateStatusBar();
  std::lock_guard<RegistryMutex> lock(state_.registry_lock);
  state_.traffic.SetCounter(0);
}

// Read once, with the profile reader only.
void TForm1::ReadServerSettings(const std::string& file) {
  tcp_host_ = ReadProfileString("SERVER", "TCPHost", "", file);
  tcp_port_ = ReadProfileInteger("SERVER", "TCPPort", 0, file);
  keep_alive_timeout_ = ReadProfileInteger("SERVER", "KeepAliveTimeOut", 0, file);
  check_for_graceful_disconnect_ =
      ReadProfileInteger("SERVER", "CheckForGracefulDisconnect", 0, file) == 1;
  // Shared with every client; an empty value would lock them all out, so it keeps the default.
  std::string command_key = ReadProfileString("SERVER", "CommandKey", kDefaultCommandKey, file);
  state_.command_key = CommandKey(command_key.empty() ? kDefaultCommandKey : command_key);
  const int max_output_mb =
      ReadProfileInteger("SERVER", "MaxQueuedOutputMB", kDefaultMaxQueuedOutput >> 20, file);
  // A bound below one long reply would end every client that asks for one.
  listener_.SetOutputLimit(std::max<int64_t>(max_output_mb, 16) << 20);
}

void TForm1::FormDestroy() {
  api_.SetServing(false);
  timer_thread_.Terminate();
  timer_thread_.WaitFor();
  access_list_watch_.Stop();
  listener_.Deactivate();
  http_.Stop();
  // The file keeps the list as the last disconnect left it.
  RunDueConnectListExport();
  state_.traffic_files.Stop();
}

void TForm1::IdTCPServerConnect(Connection& connection) {
  CheckThread(clients_, connection, true, *state_.access_lists.Read());
}

size_t TForm1::RunLines(Connection& connection, std::span<const std::string_view> lines) {
  // The lines of one turn take RegistryLock, write traffic and log lines and read the access
  // lists once, which spares the other connections as many hand-overs of the lock.
  CommandBatch batch(state_, connection);
  const AccessCheck check = [this, &batch](Connection& caller) {
    return CheckThread(clients_, caller, false, batch.access_lists());
  };
  return HandleLines(commands_, check, batch, lines);
}

void TForm1::IdTCPServerException(Connection& connection, const std::string& message) {
  {
    std::lock_guard<RegistryMutex> lock(state_.registry_lock);
    state_.traffic.Write(connection, "EXCEPTION ", message);
  }
  LogDebug("***** EXCEPTION ***** ");
  LogDebug(SafeFormat("Exception.Message  =%s", EscapeControlChars(message)));
  clients_.DisconnectClient(&connection, true);
}

void TForm1::IdTCPServerDisconnect(Connection& connection) {
  clients_.DisconnectClient(&connection, true);
}

}  // namespace grevik
