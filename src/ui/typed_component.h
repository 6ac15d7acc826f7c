// TypedComponent: a FormComponent whose toolkit gives typed properties; the language file's
// texts are converted here, the same for every toolkit. Texts: "caption", "hint" and "text";
// flags: "visible", "enabled" and "active", written "True" and "False" and read so in any
// letter case, blanks around ignored; sizes: "width", "height" and "interval", non-negative
// decimals. A list item ("columns", "panels") has the same kinds of properties, named with its
// list and index; a component's own have an empty list.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "i18n/form_component.h"

namespace grevik {

class TypedComponent : public FormComponent {
 public:
  std::string Property(std::string_view name) const override;
  bool SetProperty(std::string_view name, std::string_view value) override;
  std::string ItemProperty(std::string_view list, int index, std::string_view name) const override;
  bool SetItemProperty(std::string_view list, int index, std::string_view name,
                       std::string_view value) override;

 protected:
  struct Slot {
    std::string_view list;  // empty: the component itself
    int index;
    std::string_view name;
  };
  // A get gives nothing and a set false where the component has no such property.
  virtual std::optional<std::string> Text(const Slot&) const { return std::nullopt; }
  virtual bool SetText(const Slot&, std::string_view) { return false; }
  virtual std::optional<bool> Flag(const Slot&) const { return std::nullopt; }
  virtual bool SetFlag(const Slot&, bool) { return false; }
  virtual std::optional<int> Size(const Slot&) const { return std::nullopt; }
  virtual bool SetSize(const Slot&, int) { return false; }

 private:
  std::string Get(const Slot& slot) const;
  bool Set(const Slot& slot, std::string_view value);
};

}  // namespace grevik
