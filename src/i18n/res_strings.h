// TResStrings: every replaceable text of the program under a 32-bit identifier, and the
// entries of a language file's IBStrings section, which are only carried through. Texts are
// Windows-1251 bytes. Language files are read into the table and written from it here; which
// file is current is TTavrinLanguage's business.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace grevik {

struct XmlNode;

// One text under its number: a TResString's identifier or a TIBString's key.
struct NumberedText {
  int32_t id = 0;
  std::string text;
};
using TResString = NumberedText;
using TIBString = NumberedText;

// Texts under unique numbers, in the order their numbers were first set.
class NumberedTexts {
 public:
  // Replaces the text of number, or appends it.
  void Set(int32_t number, std::string_view text);
  // Null when the number is absent.
  const std::string* Find(int32_t number) const;
  void Clear();
  // Removes every number from `from` to `to` inclusive.
  void EraseRange(int32_t from, int32_t to);

  std::vector<NumberedText>& items() { return items_; }
  const std::vector<NumberedText>& items() const { return items_; }

 private:
  std::vector<NumberedText> items_;
  std::unordered_map<int32_t, size_t> index_;  // number -> position in items_
};

class TResStrings {
 public:
  // Removes all items of both kinds.
  void Clear();
  // Removes every TResString whose identifier lies from `from` to `to` inclusive.
  void DeleteRange(int32_t from, int32_t to);
  void SetText(int32_t id, std::string_view text);
  // Empty when the identifier is absent.
  std::string TextOf(int32_t id) const;
  void SetIBText(int32_t key, std::string_view text);

  const std::vector<TResString>& Strings() const { return strings_.items(); }
  const std::vector<TIBString>& IBStrings() const { return ib_strings_.items(); }

  // Sets the basic texts, then replaces every text whose identifier the file carries by its
  // translation, and takes the file's IBStrings. A missing or unreadable file (logged) leaves
  // the texts as they are; unreadable parts of a file are passed over with a log line.
  void LoadFromFile(const std::string& file_name);
  // Writes every text into the file, keeping what the file already holds (its translations,
  // window sections and anything else) and adding what is missing; the items take the
  // file's translations. An existing file that cannot be read is left alone. False, logged,
  // when nothing was written.
  bool SaveToFile(const std::string& file_name);

 private:
  // Takes the IBStrings entries of a file's section.
  void ReadIBTexts(const XmlNode& section, const std::string& file_name);

  NumberedTexts strings_;
  NumberedTexts ib_strings_;
};

}  // namespace grevik
