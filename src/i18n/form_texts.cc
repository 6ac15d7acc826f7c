/*
 * Applies a language file's texts to a window: attributes of an XML element become properties of
 * the component with the same name. ApplyFormTexts picks the elements named after the window's
 * class, ApplyElement walks the components the window owns, and ApplyListItems handles numbered
 * children such as columns. Results of the property setters are ignored, so an unknown property or
 * a text that does not convert does not stop the rest.
 */
#include "i18n/form_texts.h"

#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include "i18n/xml_file.h"
#include "platform/files.h"
#include "support/ansi.h"

namespace grevik {
namespace {

// "columns12" -> ("columns", 12). False without a decimal index written as a number is
// ("columns", "columns012", an index past int).
bool SplitListName(std::string_view name, std::string* list, int* index) {
  size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  std::string_view number = name.substr(digits);
  // A leading zero is refused but "columns0" passes, so an index has just one spelling.
  if (digits == 0 || number.empty() || (number.size() > 1 && number[0] == '0')) return false;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), *index);
  if (error != std::errc() || end != number.data() + number.size()) return false;
  *list = LowerName(name.substr(0, digits));
  return true;
}

void ApplyListItems(const XmlNode& element, FormComponent& component) {
  std::set<std::pair<std::string, int>> applied;
  for (const XmlNode& child : element.children) {
    std::string list;
    int index = 0;
    if (!child.IsElement() || !SplitListName(child.name, &list, &index)) continue;
    // An index past the component's list is skipped; of two elements for one item, such as
    // "Columns1" and "columns1", the first wins.
    if (index >= component.ItemCount(list) || !applied.emplace(list, index).second) continue;
    for (const auto& [name, value] : child.attributes) {
      component.SetItemProperty(list, index, LowerName(name), DecodeLineBreaks(value));
    }
  }
}

// Component names form one flat namespace per window element.
void ApplyElement(XmlNode& element, FormComponent& owner) {
  for (FormComponent* component : owner.Components()) {
    if (component == nullptr) continue;
    if (const XmlNode* own = FindChild(&element, component->Name())) {
      for (const auto& [name, value] : own->attributes) {
        component->SetProperty(LowerName(name), DecodeLineBreaks(value));
      }
      ApplyListItems(*own, *component);
    }
    // Passes the same element, not the child's own, because a nested button's texts sit beside its
    // panel's, not inside.
    ApplyElement(element, *component);
  }
}

}  // namespace

void ApplyFormTexts(FormComponent* window, const std::string& file_name) {
  if (window == nullptr || !FileExists(file_name)) return;
  XmlDocument doc;
  if (!NewXmlDocument(doc, file_name, kLanguageFileEncoding)) return;
  const std::string class_name = window->Name();
  for (XmlNode& element : doc.Root()->children) {
    if (!element.IsElement() || !AnsiSameText(element.name, class_name)) continue;
    if (window->IsForm()) {
      // The current caption is the fallback, so a missing attribute writes back what is there.
      window->SetProperty("caption",
                          GetAttribute(&element, "caption", window->Property("caption")));
    }
    ApplyElement(element, *window);
  }
}

}  // namespace grevik
