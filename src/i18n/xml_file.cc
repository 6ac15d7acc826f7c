#include "i18n/xml_file.h"

#include "log/log.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

constexpr unsigned int kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kStoredLineBreak = "#13#10";

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0;;) {
    size_t found = text.find(from, at);
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(to);
    at = found + from.size();
  }
}

// Turns every name and value of a UTF-8 document into Windows-1251, without recursion
// (a hostile file may nest deeply).
class Utf8Converter : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    if (*node.name()) node.set_name(Cp1251OfUtf8(node.name()).c_str());
    if (*node.value()) node.set_value(Cp1251OfUtf8(node.value()).c_str());
    for (pugi::xml_attribute attribute : node.attributes()) {
      attribute.set_name(Cp1251OfUtf8(attribute.name()).c_str());
      attribute.set_value(Cp1251OfUtf8(attribute.value()).c_str());
    }
    return true;
  }
};

// The declared encoding decides how the bytes are taken: Windows-1251 as they are (also
// without a declaration), UTF-8 converted; anything else is read as Windows-1251.
void TakeEncoding(pugi::xml_document& doc, bool byte_order_mark, const std::string& file_name) {
  std::string declared;
  pugi::xml_node declaration = doc.first_child();
  if (declaration.type() == pugi::node_declaration) {
    declared = GetAttribute(declaration, "encoding", "");
  }
  bool utf8 = byte_order_mark || AnsiSameText(declared, "utf-8") || AnsiSameText(declared, "utf8");
  if (utf8) {
    LogNote(SafeFormat("Language file %s: UTF-8 texts converted to windows-1251", file_name));
    Utf8Converter converter;
    doc.traverse(converter);
  } else if (!declared.empty() && !AnsiSameText(declared, kLanguageFileEncoding) &&
             !AnsiSameText(declared, "cp1251")) {
    LogNote(SafeFormat("Language file %s: encoding %s read as windows-1251", file_name, declared));
  }
}

bool LoadXml(pugi::xml_document& doc, const std::string& file_name) {
  std::string data;
  if (!ReadWholeFile(file_name, &data)) {
    LogError(SafeFormat("Language file %s cannot be read", file_name));
    return false;
  }
  bool byte_order_mark = data.starts_with(kUtf8Bom);
  if (byte_order_mark) data.erase(0, kUtf8Bom.size());
  pugi::xml_parse_result result =
      doc.load_buffer(data.data(), data.size(), kParseOptions, pugi::encoding_utf8);
  if (!result) {
    LogError(SafeFormat("Language file %s: %s at byte %d; not used", file_name,
                        result.description(), static_cast<int64_t>(result.offset)));
    doc.reset();
    return false;
  }
  TakeEncoding(doc, byte_order_mark, file_name);
  return true;
}

// Appends what pugixml writes, with CR LF line ends.
class CrLfWriter : public pugi::xml_writer {
 public:
  explicit CrLfWriter(std::string* out) : out_(out) {}
  void write(const void* data, size_t size) override {
    std::string_view chunk(static_cast<const char*>(data), size);
    for (char c : chunk) {
      if (c == '\n') out_->push_back('\r');
      out_->push_back(c);
    }
  }

 private:
  std::string* out_;
};

}  // namespace

bool NewXmlDocument(pugi::xml_document& doc, const std::string& file_name,
                    std::string_view encoding) {
  doc.reset();
  bool readable = !FileExists(file_name) || LoadXml(doc, file_name);
  pugi::xml_node declaration = doc.first_child();
  if (declaration.type() != pugi::node_declaration) {
    declaration = doc.prepend_child(pugi::node_declaration);
  }
  SetAttribute(declaration, "version", "1.0");
  SetAttribute(declaration, "encoding", encoding);
  if (!doc.document_element()) doc.append_child("xml");
  return readable;
}

pugi::xml_node FindChild(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && AnsiSameText(child.name(), name)) return child;
  }
  return {};
}

pugi::xml_node ChildElement(pugi::xml_node parent, std::string_view name) {
  pugi::xml_node child = FindChild(parent, name);
  return child ? child : parent.append_child(LowerName(name).c_str());
}

std::string GetAttribute(pugi::xml_node element, std::string_view name, std::string_view def) {
  for (pugi::xml_attribute attribute : element.attributes()) {
    if (!AnsiSameText(attribute.name(), name)) continue;
    std::string_view value = attribute.value();
    return std::string(value.empty() ? def : value);
  }
  return std::string(def);
}

void SetAttribute(pugi::xml_node element, std::string_view name, std::string_view value) {
  if (!element) return;
  for (pugi::xml_attribute attribute : element.attributes()) {
    if (AnsiSameText(attribute.name(), name)) {
      attribute.set_value(value.data(), value.size());
      return;
    }
  }
  element.append_attribute(LowerName(name).c_str()).set_value(value.data(), value.size());
}

bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& file_name) {
  std::string text;
  CrLfWriter writer(&text);
  doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
  if (WriteWholeFile(file_name, text)) return true;
  LogError(SafeFormat("Language file %s cannot be written", file_name));
  return false;
}

ChildIndex::ChildIndex(pugi::xml_node parent) : parent_(parent) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) first_.try_emplace(AnsiUpperCase(child.name()), child);
  }
}

pugi::xml_node ChildIndex::Find(std::string_view name) const {
  auto it = first_.find(AnsiUpperCase(name));
  return it == first_.end() ? pugi::xml_node() : it->second;
}

pugi::xml_node ChildIndex::Child(std::string_view name) {
  pugi::xml_node& child = first_[AnsiUpperCase(name)];
  if (!child) child = parent_.append_child(LowerName(name).c_str());
  return child;
}

std::string DecodeLineBreaks(std::string_view value) {
  return ReplaceAll(value, kStoredLineBreak, "\r\n");
}

std::string EncodeLineBreaks(std::string_view text) {
  return ReplaceAll(text, "\r\n", kStoredLineBreak);
}

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace grevik
