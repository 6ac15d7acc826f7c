/*
 * Checks the line ReportException writes to the process-wide log and the cleaned message it
 * returns to its caller. The fixture installs a capturing log without stamps, so whole lines can
 * be compared.
 */
#include "log/report_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_test_util.h"
#include "support/eorvo.h"
#include "support/param_text.h"
#include "testing/capture_log.h"

namespace grevik {
namespace {

using logtest::GlobalLogReset;

class ReportExceptionTest : public ::testing::Test {
 protected:
  ReportExceptionTest() {
    log_.SetStamp(false);
    SetGlobalLog(&log_);
  }
  // Declared before log_, so the process-wide log is emptied before log_ is built and once more
  // after it is destroyed.
  GlobalLogReset reset_;
  CaptureLog log_{CaptureLog::Install::kNo};
};

TEST_F(ReportExceptionTest, NoExceptionWritesNothing) {
  EXPECT_EQ(ReportException("SendReplyToConnection", nullptr), "");
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(ReportExceptionTest, LineCarriesClassPlaceAndMessage) {
  EORVO error("boom", 2);
  EXPECT_EQ(ReportException("SendReplyToConnection", &error), "boom");
  std::runtime_error runtime("bad");
  EXPECT_EQ(ReportException("CallApiController./api/x", &runtime), "bad");
  // A lone \r separates the parts and only \r\n ends the line, so one exception stays one log
  // line.
  EXPECT_EQ(log_.Text(),
            "> EXCEPTION EORVO \r PROCNAME=SendReplyToConnection; \r E.MESSAGE=boom; \r "
            "SQLTEXT= \r\n"
            "> EXCEPTION std::runtime_error \r PROCNAME=CallApiController./api/x; \r "
            "E.MESSAGE=bad; \r SQLTEXT= \r\n");
}

TEST_F(ReportExceptionTest, CleanedMessage) {
  // A text with a msg key, in any case, is reduced to that value and cut where the procedure
  // marker begins; the space before the marker stays, hence "word ". A text without the key comes
  // back whole, even when it has other keys.
  const std::pair<std::string, std::string> cases[] = {
      {SetStr("", "msg", "word At procedure 'SYS$EXCEPTION' line 3"), "word "},
      {SetStr("&code=5", "MSG", "word at PROCEDURE 'sys$exception'"), "word "},
      {SetStr("", "msg", "no marker"), "no marker"},
      {"&code=5", "&code=5"},
      {"plain text", "plain text"},
  };
  for (const auto& [message, cleaned] : cases) {
    std::runtime_error error(message);
    EXPECT_EQ(ReportException("here", &error), cleaned) << message;
  }
}

TEST_F(ReportExceptionTest, FilteredOrWithoutLogStillCleans) {
  std::runtime_error error(SetStr("", "msg", "text"));
  // Level 1 shuts out the exception line, and Clear drops the notice of the change itself.
  // Cleaning does not depend on the line being written.
  log_.SetMessageLevel(1);
  log_.Clear();
  EXPECT_EQ(ReportException("here", &error), "text");
  EXPECT_EQ(log_.Text(), "");
  SetGlobalLog(nullptr);
  EXPECT_EQ(ReportException("here", &error), "text");
}

}  // namespace
}  // namespace grevik
