// SharedText: an immutable text shared by its copies. Table items keep their long texts in it,
// so that a copy of an item made under RegistryLock costs a reference count, not the text.
// Assigning gives the item a new text; copies taken before keep the old one.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace grevik {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)  // NOLINT: stands in for a std::string field
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}       // NOLINT

  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator std::string_view() const { return str(); }  // NOLINT
  bool empty() const { return !text_; }
  size_t size() const { return text_ ? text_->size() : 0; }

  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
  }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::shared_ptr<const std::string> text_;
};

}  // namespace grevik
