/*
 * These tables check that ContentTypeOfFile goes by the extension of a file name or path, whatever
 * its case, and falls back to application/octet-stream.
 */
#include "http/content_types.h"

#include <gtest/gtest.h>

namespace grevik {
namespace {

TEST(ContentTypeOfFileTest, MapsExtensionsWithoutCase) {
  struct Case {
    const char* file;
    const char* type;
  };
  const Case cases[] = {
      {"index.html", "text/html"},    {"/srv/wwwroot/OLD.HTM", "text/html"},
      {"site.css", "text/css"},       {"app.js", "text/javascript"},
      {"mod.mjs", "text/javascript"}, {"data.json", "application/json"},
      {"readme.txt", "text/plain"},   {"feed.xml", "application/xml"},
      {"logo.svg", "image/svg+xml"},  {"a.png", "image/png"},
      {"Photo.JPG", "image/jpeg"},    {"b.jpeg", "image/jpeg"},
      {"c.gif", "image/gif"},         {"favicon.ico", "image/x-icon"},
      {"d.webp", "image/webp"},       {"f.woff", "font/woff"},
      {"f.woff2", "font/woff2"},      {"manual.pdf", "application/pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentTypeOfFile(c.file), c.type) << c.file;
}

TEST(ContentTypeOfFileTest, UnknownOrMissingExtensionIsOctetStream) {
  // The dot in dir.html/file belongs to the folder, so it gives no extension. A name ending in a
  // dot has an empty one, and x.htmlx shows that the extension must match whole, not by its
  // beginning.
  for (const char* file : {"api", "archive.tar.gz", "dir.html/file", "notes.", "x.htmlx"}) {
    EXPECT_EQ(ContentTypeOfFile(file), "application/octet-stream") << file;
  }
}

}  // namespace
}  // namespace grevik
