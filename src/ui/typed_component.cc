#include "ui/typed_component.h"

#include <charconv>

#include "support/safe_format.h"
#include "ui/list_sort.h"

namespace grevik {

namespace {

enum class Type { kNone, kText, kFlag, kSize };

Type TypeOf(std::string_view name) {
  if (name == "caption" || name == "hint" || name == "text") return Type::kText;
  if (name == "visible" || name == "enabled" || name == "active") return Type::kFlag;
  if (name == "width" || name == "height" || name == "interval") return Type::kSize;
  return Type::kNone;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<bool> ReadFlag(std::string_view text) {
  text = TrimBlanks(text);
  if (CompareTextNoCase(text, "True") == 0) return true;
  if (CompareTextNoCase(text, "False") == 0) return false;
  return std::nullopt;
}

std::optional<int> ReadSize(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::string TypedComponent::Property(std::string_view name) const {
  return Get({{}, 0, name});
}

bool TypedComponent::SetProperty(std::string_view name, std::string_view value) {
  return Set({{}, 0, name}, value);
}

std::string TypedComponent::ItemProperty(std::string_view list, int index,
                                         std::string_view name) const {
  if (list.empty() || index < 0 || index >= ItemCount(list)) return {};
  return Get({list, index, name});
}

bool TypedComponent::SetItemProperty(std::string_view list, int index, std::string_view name,
                                     std::string_view value) {
  if (list.empty() || index < 0 || index >= ItemCount(list)) return false;
  return Set({list, index, name}, value);
}

std::string TypedComponent::Get(const Slot& slot) const {
  switch (TypeOf(slot.name)) {
    case Type::kText:
      return Text(slot).value_or(std::string());
    case Type::kFlag:
      if (std::optional<bool> on = Flag(slot)) return BoolText(*on);
      return {};
    case Type::kSize:
      if (std::optional<int> size = Size(slot)) return std::to_string(*size);
      return {};
    case Type::kNone:
      break;
  }
  return {};
}

bool TypedComponent::Set(const Slot& slot, std::string_view value) {
  switch (TypeOf(slot.name)) {
    case Type::kText:
      return SetText(slot, value);
    case Type::kFlag: {
      std::optional<bool> on = ReadFlag(value);
      return on && SetFlag(slot, *on);
    }
    case Type::kSize: {
      std::optional<int> size = ReadSize(value);
      return size && SetSize(slot, *size);
    }
    case Type::kNone:
      break;
  }
  return false;
}

}  // namespace grevik
