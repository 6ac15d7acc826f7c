// FormComponent: what the language file's form texts see of a window and its components.
// A window implements it (the operator window with Qt, tests with a fake); ApplyFormTexts
// walks it. Every text is Windows-1251 bytes, every property and list name lower case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grevik {

class FormComponent {
 public:
  virtual ~FormComponent() = default;

  // The component's name ("ListView1"); for a window, its class name ("TForm1").
  virtual std::string Name() const = 0;
  // True for a window, whose "caption" attribute sits on the window element itself.
  virtual bool IsForm() const { return false; }

  // The current text of a published property ("caption", "hint", "visible", "width", ...);
  // empty when the component has no such property.
  virtual std::string Property(std::string_view name) const = 0;
  // Sets a published property from its text. False when the component has no such property
  // or the text does not convert (the property then stays as it was).
  virtual bool SetProperty(std::string_view name, std::string_view value) = 0;

  // Indexed children of a kind ("columns", "panels", "items", ...): how many there are, and
  // the same get and set of a named property on the one at index (0-based).
  virtual int ItemCount(std::string_view /*list*/) const { return 0; }
  virtual std::string ItemProperty(std::string_view /*list*/, int /*index*/,
                                   std::string_view /*name*/) const {
    return {};
  }
  virtual bool SetItemProperty(std::string_view /*list*/, int /*index*/, std::string_view /*name*/,
                               std::string_view /*value*/) {
    return false;
  }

  // The components this one owns, in their order (a window's controls, a panel's buttons).
  virtual std::vector<FormComponent*> Components() { return {}; }
};

}  // namespace grevik
