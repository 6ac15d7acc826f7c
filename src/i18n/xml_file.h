// The language file's XML, read by Boost.PropertyTree's parser into a small tree of our own
// and written back the way the files have always been written (tab indents, CR LF line ends,
// "<name attr="value" />"). Documents hold Windows-1251 bytes as they are (a file declared
// UTF-8 is converted once on reading); element and attribute names are compared without
// letter case, and names created here are written in lower case.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace grevik {

inline constexpr char kLanguageFileEncoding[] = "windows-1251";

// A language file is a few dozen kB nested a few levels deep; anything far beyond is refused
// before it is parsed, so that a hostile file costs neither memory nor stack.
inline constexpr size_t kMaxLanguageFileBytes = 1 << 20;
inline constexpr int kMaxLanguageFileDepth = 64;

struct XmlNode {
  enum class Kind { kElement, kText, kComment };

  bool IsElement() const { return kind == Kind::kElement; }

  Kind kind = Kind::kElement;
  std::string name;                                             // of an element
  std::string value;                                            // of a text or a comment
  std::vector<std::pair<std::string, std::string>> attributes;  // in file order
  // A deque, so that a node keeps its place while siblings are appended.
  std::deque<XmlNode> children;
};

struct XmlDocument {
  // The first element of the top level; null when there is none.
  XmlNode* Root();

  std::string encoding;  // written into the declaration
  XmlNode top;           // top-level comments and the root element
};

// Makes doc a new document (root element "xml", the given encoding) and loads file_name into
// it when the file exists. False, with a log line, when the file exists but cannot be read or
// parsed, or is larger or deeper than the bounds above: doc is then the new, empty document.
bool NewXmlDocument(XmlDocument& doc, const std::string& file_name, std::string_view encoding);
// The first child element of parent named name (letter case ignored); null when none or when
// parent is null.
XmlNode* FindChild(XmlNode* parent, std::string_view name);
// FindChild, or a new child named name in lower case appended to parent.
XmlNode& ChildElement(XmlNode& parent, std::string_view name);
// The attribute's text; def when element is null or the attribute is missing or empty.
std::string GetAttribute(const XmlNode* element, std::string_view name, std::string_view def);
// Sets the attribute (created in lower case); nothing when element is null.
void SetAttribute(XmlNode* element, std::string_view name, std::string_view value);
// The document's text as it is written: declaration, tab indents, CR LF line ends.
std::string XmlText(const XmlDocument& doc);
// Writes XmlText in place of the file. False, logged, on failure.
bool SaveXmlDocument(const XmlDocument& doc, const std::string& file_name);

// FindChild and ChildElement over one parent with many children, without a scan per name.
class ChildIndex {
 public:
  // parent may be null: nothing is found then.
  explicit ChildIndex(XmlNode* parent);
  XmlNode* Find(std::string_view name) const;
  // Needs a parent.
  XmlNode& Child(std::string_view name);

 private:
  XmlNode* parent_;
  std::unordered_map<std::string, XmlNode*> first_;  // upper-cased name -> first child
};

// Line breaks inside a value are stored as the six characters "#13#10".
std::string DecodeLineBreaks(std::string_view value);
std::string EncodeLineBreaks(std::string_view text);

// Names created in a document: ASCII letters lowered.
std::string LowerName(std::string_view name);

}  // namespace grevik
