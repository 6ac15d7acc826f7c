// Surroundings of the lock command tests: a registry of fake connections in a temporary
// folder, a captured log, and calls that answer the opened replies they caused.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/fake_connection.h"
#include "protocol/reply.h"
#include "protocol/sealing.h"
#include "registry/clients.h"
#include "registry/registry_env.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {

// The text with the current time that it carries under NOW taken out.
inline std::string WithoutNow(const std::string& text) {
  const std::string now = "&NOW=" + GetStr(text, "NOW");
  const size_t at = text.find(now);
  return at == std::string::npos ? text : text.substr(0, at) + text.substr(at + now.size());
}

using Replies = std::vector<std::string>;

// The INT and STR of an opened reply.
inline int32_t Int(const std::string& reply) {
  return GetInt(reply, "INT", -999);
}
inline std::string Str(const std::string& reply) {
  return GetStr(reply, "STR");
}

class LockCommandsEnv : public ::testing::Test {
 protected:
  // The RID and TIME that every request of Call carries.
  static constexpr std::string_view kStamp = "&RID=3&TIME=20240305140709";

  FakeConnection& Connect() {
    connections_.push_back(std::make_unique<FakeConnection>());
    return *connections_.back();
  }
  // A connection with a client record.
  FakeConnection& Register(const std::string& comp_name) {
    FakeConnection& connection = Connect();
    TClientItem& client = clients_.Add(&connection);
    client.CompName = comp_name;
    client.Login = "user-" + comp_name;
    return connection;
  }
  TClientItem& Client(const FakeConnection& connection) {
    return *clients_.ClientOfConnection(&connection);
  }

  // Runs the handler on keys + kStamp and answers the replies it sent, opened.
  template <typename Commands>
  std::vector<std::string> Call(Commands& commands, void (Commands::*handler)(const Request&),
                                FakeConnection& connection, const std::string& keys) {
    return CallHandler(env_.state, commands, handler, connection, keys + std::string(kStamp));
  }

  RegistryEnv env_;
  CaptureLog log_{CaptureLog::Install::kAsGlobal};
  NullOperatorView view_;
  std::vector<std::unique_ptr<FakeConnection>> connections_;  // outlive the registry
  TClients clients_{env_.state, view_};
};

}  // namespace grevik
