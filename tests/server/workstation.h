// A registered workstation for end-to-end tests: its texts are written in UTF-8 here and go to
// the server in Windows-1251, as the workstation programs send them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "client/grevik_client.h"
#include "platform/codepage.h"
#include "support/param_text.h"

namespace grevik::testing {

class Workstation {
 public:
  Workstation(int port, std::string_view comp_name, std::string_view login,
              std::string_view more = "&PROJECT=3&MODULE=5") {
    client_.Connect("127.0.0.1", port);
    id_ = static_cast<int>(Int("HELO", "&VERSION=2.3&COMPUTE=" + std::string(comp_name) +
                                           "&USER=" + std::string(login) + std::string(more)));
  }

  int id() const { return id_; }

  // The INT of the command's first reply; 0 when none came.
  int64_t Int(std::string_view command, const std::string& params) {
    std::optional<std::string> reply =
        client_.Request(command, Cp1251OfUtf8(params), true, GrevikClient::Timeout(5000));
    EXPECT_TRUE(reply) << command << " " << params;
    return reply ? GetInt(*reply, "INT", 0) : 0;
  }

  // Commands that get no reply, and refused locks (both replies read).
  void Send(std::string_view command, const std::string& params) {
    client_.Exchange(command, Cp1251OfUtf8(params), true);
  }

  // Returns once the server has handled everything sent before.
  void Sync() { EXPECT_TRUE(client_.Request("PING", "", true)); }

 private:
  GrevikClient client_;
  int id_ = 0;
};

}  // namespace grevik::testing
