/*
 * Finds the content type of a file from its extension through a linear search of a fixed table.
 * The views it returns point at string literals, so they stay valid after the call.
 */
#include "http/content_types.h"

#include <string>

namespace grevik {
namespace {

struct ContentTypeEntry {
  std::string_view extension;
  std::string_view type;
};

// Extensions stand here in lower case and without the dot, the form the lookup compares.
constexpr ContentTypeEntry kContentTypes[] = {
    {"html", "text/html"},     {"htm", "text/html"},       {"css", "text/css"},
    {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"json", "application/json"},
    {"txt", "text/plain"},     {"xml", "application/xml"}, {"svg", "image/svg+xml"},
    {"png", "image/png"},      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},      {"ico", "image/x-icon"},    {"webp", "image/webp"},
    {"woff", "font/woff"},     {"woff2", "font/woff2"},    {"pdf", "application/pdf"},
};

constexpr std::string_view kUnknownType = "application/octet-stream";

}  // namespace

std::string_view ContentTypeOfFile(std::string_view file_name) {
  size_t slash = file_name.find_last_of('/');
  // Cutting off the folders keeps their dots out of the search: "v1.2/readme" has no extension.
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return kUnknownType;
  // The last dot decides, so "app.min.js" gives "js"; "name." gives an empty extension, which
  // matches no entry.
  std::string extension(base.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const ContentTypeEntry& entry : kContentTypes) {
    if (entry.extension == extension) return entry.type;
  }
  return kUnknownType;
}

}  // namespace grevik
