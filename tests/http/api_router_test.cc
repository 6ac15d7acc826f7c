#include "http/api_router.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/capture_log.h"

namespace grevik {
namespace {

TEST(ApiRouterTest, UnclaimedPathsGet405WithAJsonErrorAndOnlyApiPathsAreHandled) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  ApiRouter router;
  struct Case {
    const char* path;
    bool handled;
  };
  const Case cases[] = {{"/api", true},   {"/API/anything/", true}, {" /api/x ", true},
                        {"/apix", false}, {"/nothing", false},      {"", false}};
  for (const Case& c : cases) {
    TControllerResponse response;
    response.ContentText = "stale";
    router.CallApiController(c.path, response);
    EXPECT_EQ(response.ResponseNo, 405) << c.path;
    EXPECT_EQ(response.ResponseText, "Method Not Allowed") << c.path;
    EXPECT_EQ(response.ContentText, c.handled ? kUnknownApiJson : "") << c.path;
    EXPECT_EQ(response.Handled, c.handled) << c.path;
  }
  EXPECT_NE(log.Text().find("> CallApiController CALL: controller= /api/x \r\n"),
            std::string::npos);
}

TEST(ApiRouterTest, FirstMatchingPrefixAnswersWithTheNormalisedPath) {
  ApiRouter router;
  std::string seen;
  router.AddController("/api/status/", [&](const std::string& path) {
    seen = path;
    return std::string("{\"status\":1}");
  });
  router.AddController("/api/", [](const std::string&) { return std::string("{}"); });
  TControllerResponse response;
  router.CallApiController("/API/Status", response);
  EXPECT_EQ(response.ResponseNo, 200);
  EXPECT_EQ(response.ResponseText, "OK");
  EXPECT_EQ(response.ContentText, "{\"status\":1}");
  EXPECT_TRUE(response.Handled);
  EXPECT_EQ(seen, "/API/Status/");

  router.CallApiController(" /api/status/ ", response);
  EXPECT_EQ(seen, "/api/status/");

  router.CallApiController("/api/other", response);
  EXPECT_EQ(response.ContentText, "{}");
  // The prefix must begin the path: "/api/statusx/" is no "/api/status/".
  seen.clear();
  router.CallApiController("/api/statusx", response);
  EXPECT_EQ(seen, "");
}

TEST(ApiRouterTest, ThrowingControllerGives500AndReportsWhere) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  ApiRouter router;
  router.AddController("/api/fail/", [](const std::string&) -> std::string {
    throw std::runtime_error("broken table");
  });
  router.AddController("/api/odd/", [](const std::string&) -> std::string { throw 42; });
  TControllerResponse response;
  router.CallApiController("/api/fail/7", response);
  EXPECT_EQ(response.ResponseNo, 500);
  EXPECT_EQ(response.ResponseText, "broken table");
  EXPECT_EQ(response.ContentText, "");
  EXPECT_TRUE(response.Handled);
  EXPECT_NE(log.Text().find("PROCNAME=CallApiController./api/fail/7/;"), std::string::npos);
  EXPECT_NE(log.Text().find("E.MESSAGE=broken table;"), std::string::npos);

  router.CallApiController("/api/odd/", response);
  EXPECT_EQ(response.ResponseNo, 500);
  EXPECT_NE(log.Text().find("PROCNAME=CallApiController./api/odd/;"), std::string::npos);
}

// A controller that answers with another status says so without an error report.
TEST(ApiRouterTest, ApiAnswerSetsStatusAndBody) {
  CaptureLog log{CaptureLog::Install::kAsGlobal};
  ApiRouter router;
  router.AddController("/api/health/", [](const std::string&) -> std::string {
    throw ApiAnswer{503, "{\"status\":\"unavailable\"}"};
  });
  TControllerResponse response;
  router.CallApiController("/api/health", response);
  EXPECT_EQ(response.ResponseNo, 503);
  EXPECT_EQ(response.ContentText, "{\"status\":\"unavailable\"}");
  EXPECT_EQ(log.Text().find("PROCNAME="), std::string::npos);
}

}  // namespace
}  // namespace grevik
