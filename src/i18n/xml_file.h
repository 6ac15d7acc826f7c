// The language file's XML, over pugixml. Documents hold Windows-1251 bytes as they are (a
// file declared UTF-8 is converted once on reading); element and attribute names are
// compared without letter case, and names created here are written in lower case.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

namespace grevik {

inline constexpr char kLanguageFileEncoding[] = "windows-1251";

// Makes doc a new document (root element "xml", version "1.0", the given encoding) and
// loads file_name into it when the file exists. False, with a log line, when the file exists
// but cannot be read or parsed: doc is then the new, empty document.
bool NewXmlDocument(pugi::xml_document& doc, const std::string& file_name,
                    std::string_view encoding);
// The first child element of parent named name (letter case ignored); null when none.
pugi::xml_node FindChild(pugi::xml_node parent, std::string_view name);
// FindChild, or a new child named name in lower case appended to parent.
pugi::xml_node ChildElement(pugi::xml_node parent, std::string_view name);
// The attribute's text; def when element is null or the attribute is missing or empty.
std::string GetAttribute(pugi::xml_node element, std::string_view name, std::string_view def);
// Sets the attribute (created in lower case); nothing when element is null.
void SetAttribute(pugi::xml_node element, std::string_view name, std::string_view value);
// Writes the document (CR LF line ends) in place of the file. False, logged, on failure.
bool SaveXmlDocument(const pugi::xml_document& doc, const std::string& file_name);

// FindChild and ChildElement over one parent with many children, without a scan per name.
class ChildIndex {
 public:
  explicit ChildIndex(pugi::xml_node parent);
  pugi::xml_node Find(std::string_view name) const;
  pugi::xml_node Child(std::string_view name);

 private:
  pugi::xml_node parent_;
  std::unordered_map<std::string, pugi::xml_node> first_;  // upper-cased name -> first child
};

// Line breaks inside a value are stored as the six characters "#13#10".
std::string DecodeLineBreaks(std::string_view value);
std::string EncodeLineBreaks(std::string_view text);

// Names created in a document: ASCII letters lowered.
std::string LowerName(std::string_view name);

}  // namespace grevik
