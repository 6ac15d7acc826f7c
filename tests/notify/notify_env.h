// Surroundings of the change notification tests: a registry of fake connections in a
// temporary folder, a captured log, both subscription lists and change queues with their
// commands and disconnect clean-ups, and calls that answer the opened replies they caused.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notify/changes.h"
#include "notify/notify_all_commands.h"
#include "notify/notify_commands.h"
#include "notify/subscribes.h"
#include "protocol/fake_connection.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {

using Replies = std::vector<std::string>;

class NotifyEnv : public ::testing::Test {
 protected:
  // The RID and TIME that every request of Call carries.
  static constexpr std::string_view kStamp = "&RID=3&TIME=20240305140709";

  NotifyEnv() {
    RemoveNotifyOnDisconnect(clients_, subscribes_, changes_);
    RemoveNotifyOnDisconnect(clients_, subscribes_all_, changes_all_);
  }

  FakeConnection& Connect() {
    connections_.push_back(std::make_unique<FakeConnection>());
    return *connections_.back();
  }
  // A connection with a client record; records get the IDs 1, 2, 3 ...
  FakeConnection& Register() {
    FakeConnection& connection = Connect();
    clients_.Add(&connection);
    return connection;
  }
  TClientItem& Client(const FakeConnection& connection) {
    return *clients_.ClientOfConnection(&connection);
  }

  // Runs the handler on keys + kStamp and answers the replies it sent, opened.
  template <typename Commands>
  Replies Call(Commands& commands, void (Commands::*handler)(const Request&),
               FakeConnection& connection, const std::string& keys) {
    return CallHandler(env_.state, commands, handler, connection, keys + std::string(kStamp));
  }

  // The single INT reply of a call, -999 when there is none.
  static int32_t IntOf(const Replies& replies) {
    return replies.size() == 1 ? GetInt(replies[0], "INT", -999) : -999;
  }
  // The STR of the single reply of a call; "(none)" when the call did not answer once.
  static std::string StrOf(const Replies& replies) {
    return replies.size() == 1 ? GetStr(replies[0], "STR") : "(none)";
  }

  RegistryEnv env_;
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  NullOperatorView view_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;  // outlive the registry
  TClients clients_{env_.state, view_};
  ChangeBudget budget_;  // both queues, at the default limits
  TSubscribes subscribes_{env_.state};
  TChanges changes_{env_.state, &budget_};
  TSubscribes subscribes_all_{env_.state};
  TChanges changes_all_{env_.state, &budget_};
  NotifyCommands commands_{clients_, subscribes_, changes_};
  NotifyAllCommands all_commands_{clients_, subscribes_all_, changes_all_};
};

}  // namespace grevik
