/*
 * Reads a language file into a tree of Windows-1251 nodes and offers lookups and edits on it.
 * Loading checks size and nesting on the raw bytes, normalises line ends, parses, copies the
 * parser's tree into XmlNode and converts UTF-8 last. A new document gets a root element even when
 * the file is absent or refused, so callers can use Root() at once. Lookups ignore letter case and
 * take the first match, whether they scan the children or go through ChildIndex.
 */
#include "i18n/xml_file.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>

#include "i18n/xml_depth.h"
#include "log/log.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "support/ansi.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

namespace pt = boost::property_tree;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kStoredLineBreak = "#13#10";

// from must not be empty, or the search would stay at one place for good. Inserted text is not
// searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0;;) {
    size_t found = text.find(from, at);
    // Without a further match found is npos, and substr cuts the huge length down to the rest of
    // the text.
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(to);
    at = found + from.size();
  }
}

// Line ends as XML readers see them: CR LF and a lone CR become LF.
std::string NormalizeLineEnds(std::string_view data) {
  // The pairs go first, so that CR LF gives one LF; replacing lone CRs first would make two.
  std::string out = ReplaceAll(data, "\r\n", "\n");
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

// Whitespace in an attribute value reads as a blank.
std::string AttributeValue(std::string value) {
  for (char& c : value) {
    // A real line break in a value is therefore lost; breaks survive as "#13#10", which
    // DecodeLineBreaks restores.
    if (c == '\n' || c == '\t') c = ' ';
  }
  return value;
}

// The parser's tree, with comments and texts kept in order, into ours. The depth was bounded
// before parsing.
void TakeChildren(const pt::ptree& from, XmlNode& to) {
  for (const auto& [key, child] : from) {
    // Keys in angle brackets are the parser's own and cannot clash with element names, which may
    // not contain "<".
    if (key == "<xmlattr>") {
      for (const auto& [name, value] : child) {
        to.attributes.emplace_back(name, AttributeValue(value.data()));
      }
    } else if (key == "<xmlcomment>") {
      to.children.push_back({XmlNode::Kind::kComment, {}, child.data(), {}, {}});
    } else if (key == "<xmltext>") {
      // Whitespace between elements is layout, not text.
      if (child.data().find_first_not_of(" \t\r\n") == std::string::npos) continue;
      to.children.push_back({XmlNode::Kind::kText, {}, child.data(), {}, {}});
    } else {
      XmlNode& element = to.children.emplace_back();
      element.name = key;
      TakeChildren(child, element);
    }
  }
}

void ConvertUtf8(XmlNode& node) {
  node.name = Cp1251OfUtf8(node.name);
  node.value = Cp1251OfUtf8(node.value);
  for (auto& [name, value] : node.attributes) {
    name = Cp1251OfUtf8(name);
    value = Cp1251OfUtf8(value);
  }
  for (XmlNode& child : node.children) ConvertUtf8(child);
}

// The encoding named by the declaration at the start of the data; empty when none.
std::string DeclaredEncoding(std::string_view data) {
  if (!data.starts_with("<?xml")) return {};
  // When "?>" is missing, find gives npos and the whole data is searched.
  std::string_view declaration = data.substr(0, data.find("?>"));
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  // 8 is the length of "encoding". The value ends at the same kind of quote that opens it, so
  // encoding='utf-8' yields utf-8.
  at = declaration.find_first_not_of(" \t\n=", at + 8);
  if (at == std::string_view::npos || (declaration[at] != '"' && declaration[at] != '\'')) {
    return {};
  }
  size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return std::string(declaration.substr(at + 1, end - at - 1));
}

// The declared encoding decides how the bytes are taken: Windows-1251 as they are (also
// without a declaration), UTF-8 converted; anything else is read as Windows-1251.
void TakeEncoding(XmlNode& top, const std::string& declared, bool byte_order_mark,
                  const std::string& file_name) {
  // A byte order mark settles it as UTF-8, whatever the declaration says.
  bool utf8 = byte_order_mark || AnsiSameText(declared, "utf-8") || AnsiSameText(declared, "utf8");
  if (utf8) {
    LogNote(SafeFormat("Language file %s: UTF-8 texts converted to windows-1251", file_name));
    ConvertUtf8(top);
  } else if (!declared.empty() && !AnsiSameText(declared, kLanguageFileEncoding) &&
             !AnsiSameText(declared, "cp1251")) {
    LogNote(SafeFormat("Language file %s: encoding %s read as windows-1251", file_name, declared));
  }
}

bool Refuse(const std::string& file_name, const std::string& why) {
  LogError(SafeFormat("Language file %s: %s; not used", file_name, why));
  return false;
}

bool LoadXml(XmlDocument& doc, const std::string& file_name) {
  std::string data;
  // One byte more than the limit is asked for, so that a file of 1048577 bytes or more shows
  // itself as too large without being read whole.
  if (!ReadFileRange(file_name, 0, kMaxLanguageFileBytes + 1, &data)) {
    LogError(SafeFormat("Language file %s cannot be read", file_name));
    return false;
  }
  if (data.size() > kMaxLanguageFileBytes) {
    return Refuse(file_name,
                  SafeFormat("larger than %d bytes", static_cast<int64_t>(kMaxLanguageFileBytes)));
  }
  bool byte_order_mark = data.starts_with(kUtf8Bom);
  // The mark has to go before DeclaredEncoding looks at the data, since that expects "<?xml" at
  // the very start.
  if (byte_order_mark) data.erase(0, kUtf8Bom.size());
  // Checked before parsing; TakeChildren and ConvertUtf8 also recurse once per level and rely on
  // this bound.
  if (XmlNestingExceeds(data, kMaxLanguageFileDepth)) {
    return Refuse(file_name, SafeFormat("elements nested deeper than %d",
                                        static_cast<int64_t>(kMaxLanguageFileDepth)));
  }
  std::istringstream in(NormalizeLineEnds(data));
  pt::ptree tree;
  try {
    // no_concat_text keeps each piece of text as its own "<xmltext>" child, in order among the
    // elements, instead of joining them in the parent's data.
    pt::read_xml(in, tree, pt::xml_parser::no_concat_text);
  } catch (const pt::xml_parser_error& e) {
    return Refuse(file_name,
                  SafeFormat("%s at line %d", e.message(), static_cast<int64_t>(e.line())));
  }
  TakeChildren(tree, doc.top);
  if (doc.Root() == nullptr) return Refuse(file_name, "no document element");
  TakeEncoding(doc.top, DeclaredEncoding(data), byte_order_mark, file_name);
  return true;
}

}  // namespace

XmlNode* XmlDocument::Root() {
  for (XmlNode& child : top.children) {
    if (child.IsElement()) return &child;
  }
  return nullptr;
}

bool NewXmlDocument(XmlDocument& doc, const std::string& file_name, std::string_view encoding) {
  doc = XmlDocument();
  // A missing file counts as success with an empty document, which lets SaveToFile create it.
  bool readable = !FileExists(file_name) || LoadXml(doc, file_name);
  if (!readable) doc = XmlDocument();
  // Set after loading, because the resets above clear it. It replaces whatever the file declared,
  // as the tree now holds bytes of this encoding.
  doc.encoding = encoding;
  if (doc.Root() == nullptr) doc.top.children.emplace_back().name = "xml";
  return readable;
}

XmlNode* FindChild(XmlNode* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  for (XmlNode& child : parent->children) {
    if (child.IsElement() && AnsiSameText(child.name, name)) return &child;
  }
  return nullptr;
}

XmlNode& ChildElement(XmlNode& parent, std::string_view name) {
  if (XmlNode* child = FindChild(&parent, name)) return *child;
  XmlNode& child = parent.children.emplace_back();
  child.name = LowerName(name);
  return child;
}

std::string GetAttribute(const XmlNode* element, std::string_view name, std::string_view def) {
  if (element == nullptr) return std::string(def);
  for (const auto& [key, value] : element->attributes) {
    // The first attribute of that name decides: when it is empty the default is returned, and a
    // later duplicate is not consulted.
    if (AnsiSameText(key, name)) return value.empty() ? std::string(def) : value;
  }
  return std::string(def);
}

void SetAttribute(XmlNode* element, std::string_view name, std::string_view value) {
  if (element == nullptr) return;
  for (auto& [key, old] : element->attributes) {
    if (AnsiSameText(key, name)) {
      old = value;
      return;
    }
  }
  element->attributes.emplace_back(LowerName(name), value);
}

bool SaveXmlDocument(const XmlDocument& doc, const std::string& file_name) {
  if (WriteWholeFile(file_name, XmlText(doc))) return true;
  LogError(SafeFormat("Language file %s cannot be written", file_name));
  return false;
}

ChildIndex::ChildIndex(XmlNode* parent) : parent_(parent) {
  if (parent == nullptr) return;
  for (XmlNode& child : parent->children) {
    // try_emplace keeps the first of several children with one name, as FindChild does. The stored
    // pointers stay valid while children are appended to the deque, but not if some are erased.
    if (child.IsElement()) first_.try_emplace(AnsiUpperCase(child.name), &child);
  }
}

XmlNode* ChildIndex::Find(std::string_view name) const {
  auto it = first_.find(AnsiUpperCase(name));
  return it == first_.end() ? nullptr : it->second;
}

XmlNode& ChildIndex::Child(std::string_view name) {
  // A new name enters the map as null and is filled in below, so the next call finds the same
  // element.
  XmlNode*& child = first_[AnsiUpperCase(name)];
  if (child == nullptr) {
    child = &parent_->children.emplace_back();
    child->name = LowerName(name);
  }
  return *child;
}

std::string DecodeLineBreaks(std::string_view value) {
  return ReplaceAll(value, kStoredLineBreak, "\r\n");
}

std::string EncodeLineBreaks(std::string_view text) {
  // Just the pair CR LF is encoded: "A\r\nB" becomes "A#13#10B", while a lone LF stays as it is.
  return ReplaceAll(text, "\r\n", kStoredLineBreak);
}

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Bytes outside A to Z, Cyrillic letters among them, stay unchanged; S000F6A22 becomes
    // s000f6a22.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace grevik
