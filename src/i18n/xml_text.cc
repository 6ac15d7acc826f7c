// XmlText: the layout language files have always had. A text is written where it stands,
// with no line break or indent around it; everything else goes on a line of its own, indented
// by one tab per level. An element without children closes itself as "<name />".
#include <string>
#include <string_view>

#include "i18n/xml_file.h"

namespace grevik {
namespace {

// Control characters become "&#NN;" (two digits), except tab and line ends in texts.
void AppendEscaped(std::string* out, std::string_view text, bool attribute) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      *out += "&amp;";
    } else if (c == '<') {
      *out += "&lt;";
    } else if (c == '>' && !attribute) {
      *out += "&gt;";
    } else if (c == '"' && attribute) {
      *out += "&quot;";
    } else if (byte < 32 && (attribute || (c != '\t' && c != '\n' && c != '\r'))) {
      *out += "&#";
      *out += static_cast<char>('0' + byte / 10);
      *out += static_cast<char>('0' + byte % 10);
      *out += ';';
    } else {
      *out += c;
    }
  }
}

class Writer {
 public:
  void Node(const XmlNode& node, int depth) {
    if (node.kind == XmlNode::Kind::kText) {
      AppendEscaped(&out_, node.value, false);
      line_start_ = false;
      return;
    }
    StartLine(depth);
    if (node.kind == XmlNode::Kind::kComment) {
      out_ += "<!--" + node.value + "-->";
    } else {
      Element(node, depth);
    }
    line_start_ = true;
  }

  void Declaration(const std::string& encoding) {
    out_ += "<?xml version=\"1.0\" encoding=\"";
    AppendEscaped(&out_, encoding, true);
    out_ += "\"?>";
    line_start_ = true;
  }

  std::string Finish() {
    if (line_start_) out_ += '\n';
    return std::move(out_);
  }

 private:
  void Element(const XmlNode& node, int depth) {
    out_ += '<' + node.name;
    for (const auto& [name, value] : node.attributes) {
      out_ += ' ' + name + "=\"";
      AppendEscaped(&out_, value, true);
      out_ += '"';
    }
    if (node.children.empty()) {
      out_ += " />";
      return;
    }
    out_ += '>';
    line_start_ = true;
    for (const XmlNode& child : node.children) Node(child, depth + 1);
    StartLine(depth);
    out_ += "</" + node.name + '>';
  }

  // A line break and the indent, unless a text was written just before.
  void StartLine(int depth) {
    if (!line_start_) return;
    if (!out_.empty()) out_ += '\n';
    out_.append(static_cast<size_t>(depth), '\t');
  }

  std::string out_;
  bool line_start_ = true;
};

}  // namespace

std::string XmlText(const XmlDocument& doc) {
  Writer writer;
  writer.Declaration(doc.encoding);
  for (const XmlNode& child : doc.top.children) writer.Node(child, 0);
  std::string text = writer.Finish();
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace grevik
