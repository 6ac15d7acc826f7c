/*
 * Keeps texts by number and merges them with the elements of a language file. Loading sets the
 * basic texts, then walks the table's items and looks up an element for each, so a ResourceStrings
 * entry whose number the table lacks is ignored, while IBStrings entries are added from the file.
 * Saving reads the existing file first, lets its values win over the table's, adds what is missing
 * and writes the whole document back.
 */
#include "i18n/res_strings.h"

#include <cstdio>

#include "i18n/default_texts.h"
#include "i18n/xml_file.h"
#include "log/log.h"
#include "support/safe_format.h"

namespace grevik {
namespace {

constexpr char kResourceSection[] = "ResourceStrings";
constexpr char kIBSection[] = "IBStrings";

// "S" and the number as 8 hexadecimal digits: S000F6A22 for 1010210.
std::string ElementName(int32_t number) {
  // "S", eight digits and the closing zero fill the ten bytes exactly. The unsigned cast gives a
  // negative number its 32-bit pattern: -1 becomes SFFFFFFFF.
  char name[10];
  std::snprintf(name, sizeof name, "S%08X", static_cast<uint32_t>(number));
  return name;
}

// An IBStrings child's key: its name, "s" and 1 to 8 hexadecimal digits, read as 32 bits.
bool ParseKey(std::string_view name, int32_t* key) {
  // At most eight digits follow the "s", so the value cannot outgrow 32 bits; "s1F" gives 1 * 16 +
  // 15 = 31.
  if (name.size() < 2 || name.size() > 9 || (name[0] != 's' && name[0] != 'S')) return false;
  uint32_t value = 0;
  for (char c : name.substr(1)) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  *key = static_cast<int32_t>(value);
  return true;
}

// Every item takes the translation its element carries, if any.
void ReadTexts(NumberedTexts& texts, const ChildIndex& section) {
  for (NumberedText& item : texts.items()) {
    const XmlNode* element = section.Find(ElementName(item.id));
    // The item's own text is the default, so a missing element or an empty value keeps it.
    item.text = DecodeLineBreaks(GetAttribute(element, "value", item.text));
  }
}

// Every item takes the translation its element carries; elements get what they lack.
void WriteTexts(NumberedTexts& texts, ChildIndex& section) {
  for (NumberedText& item : texts.items()) {
    XmlNode& element = section.Child(ElementName(item.id));
    item.text = DecodeLineBreaks(GetAttribute(&element, "value", item.text));
    SetAttribute(&element, "value", EncodeLineBreaks(item.text));
  }
}

}  // namespace

void NumberedTexts::Set(int32_t number, std::string_view text) {
  // The size before the append is the position the new item will get, so the push_back below must
  // follow.
  auto [it, added] = index_.try_emplace(number, items_.size());
  if (added) {
    items_.push_back({number, std::string(text)});
  } else {
    items_[it->second].text = text;
  }
}

const std::string* NumberedTexts::Find(int32_t number) const {
  auto it = index_.find(number);
  return it == index_.end() ? nullptr : &items_[it->second].text;
}

void NumberedTexts::Clear() {
  items_.clear();
  index_.clear();
}

void NumberedTexts::EraseRange(int32_t from, int32_t to) {
  std::erase_if(items_, [&](const NumberedText& item) { return item.id >= from && item.id <= to; });
  // Erasing shifts the later items, so the stored positions are rebuilt: with 5, 7, 9 and the
  // range 6 to 8, number 9 moves from position 2 to 1.
  index_.clear();
  for (size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].id, i);
}

void TResStrings::Clear() {
  strings_.Clear();
  ib_strings_.Clear();
}

void TResStrings::DeleteRange(int32_t from, int32_t to) {
  strings_.EraseRange(from, to);
}

void TResStrings::SetText(int32_t id, std::string_view text) {
  strings_.Set(id, text);
}

std::string TResStrings::TextOf(int32_t id) const {
  const std::string* text = strings_.Find(id);
  return text ? *text : std::string();
}

void TResStrings::SetIBText(int32_t key, std::string_view text) {
  ib_strings_.Set(key, text);
}

void TResStrings::ReadIBTexts(const XmlNode& section, const std::string& file_name) {
  for (const XmlNode& child : section.children) {
    if (!child.IsElement()) continue;
    int32_t key = 0;
    if (!ParseKey(child.name, &key)) {
      LogError(SafeFormat("Language file %s: %s entry %s has no hexadecimal key; passed over",
                          file_name, kIBSection, child.name));
      continue;
    }
    // The value is stored undecoded; the ReadTexts call that ends LoadFromFile turns its "#13#10"
    // into line breaks, also for keys shorter than eight digits, which ElementName would not find.
    SetIBText(key, GetAttribute(&child, "value", ""));
  }
}

void TResStrings::LoadFromFile(const std::string& file_name) {
  SetBasicTexts(*this);
  XmlDocument doc;
  NewXmlDocument(doc, file_name, kLanguageFileEncoding);
  XmlNode* root = doc.Root();
  ReadTexts(strings_, ChildIndex(FindChild(root, kResourceSection)));

  XmlNode* ib_section = FindChild(root, kIBSection);
  if (ib_section != nullptr) ReadIBTexts(*ib_section, file_name);
  ReadTexts(ib_strings_, ChildIndex(ib_section));
}

bool TResStrings::SaveToFile(const std::string& file_name) {
  XmlDocument doc;
  // On failure doc is an empty document, and saving it would wipe out the translations in the
  // existing file.
  if (!NewXmlDocument(doc, file_name, kLanguageFileEncoding)) {
    LogError(SafeFormat("Language file %s left as it is: not saved", file_name));
    return false;
  }
  XmlNode* root = doc.Root();
  ChildIndex strings(&ChildElement(*root, kResourceSection));
  WriteTexts(strings_, strings);
  ChildIndex ib_strings(&ChildElement(*root, kIBSection));
  WriteTexts(ib_strings_, ib_strings);
  return SaveXmlDocument(doc, file_name);
}

}  // namespace grevik
