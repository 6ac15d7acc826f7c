#include "i18n/xml_depth.h"

#include <cstddef>

namespace grevik {
namespace {

// The position just past the first `end` at or after at; the text's end when there is none.
size_t PastNext(std::string_view xml, size_t at, std::string_view end) {
  size_t found = xml.find(end, at);
  return found == std::string_view::npos ? xml.size() : found + end.size();
}

// The position past the start tag beginning at at; *empty when it ends with "/>". Quoted
// attribute values may hold ">" and "/>".
size_t PastStartTag(std::string_view xml, size_t at, bool* empty) {
  char previous = 0;
  for (size_t i = at; i < xml.size(); ++i) {
    char c = xml[i];
    if (c == '"' || c == '\'') {
      i = PastNext(xml, i + 1, std::string_view(&c, 1)) - 1;
      previous = c;
    } else if (c == '>') {
      *empty = previous == '/';
      return i + 1;
    } else {
      previous = c;
    }
  }
  *empty = false;
  return xml.size();
}

}  // namespace

bool XmlNestingExceeds(std::string_view xml, int max_depth) {
  int depth = 0;
  for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
    std::string_view rest = xml.substr(at);
    if (rest.starts_with("<!--")) {
      at = PastNext(xml, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = PastNext(xml, at + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      at = PastNext(xml, at + 2, "?>");
    } else if (rest.starts_with("<!")) {
      at = PastNext(xml, at + 2, ">");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      at = PastNext(xml, at + 2, ">");
    } else {
      if (++depth > max_depth) return true;
      bool empty = false;
      at = PastStartTag(xml, at + 1, &empty);
      if (empty) --depth;
    }
  }
  return false;
}

}  // namespace grevik
