// QtComponent and QtForm: the window's Qt objects as the language file's form texts see them
// (TypedComponent converts the texts). Properties: caption, hint, visible, enabled, width and
// height of widgets and menu items, interval and enabled of timers, hint and active of the
// tray icon; the lists "columns" (caption, width) of report lists and "panels" (text, width)
// of status bars.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "ui/typed_component.h"

namespace grevik {

class QtComponent : public TypedComponent {
 public:
  // The component's name is the object's name.
  explicit QtComponent(QObject* object) : object_(object) {}

  std::string Name() const override;
  int ItemCount(std::string_view list) const override;

 protected:
  std::optional<std::string> Text(const Slot& slot) const override;
  bool SetText(const Slot& slot, std::string_view text) override;
  std::optional<bool> Flag(const Slot& slot) const override;
  bool SetFlag(const Slot& slot, bool on) override;
  std::optional<int> Size(const Slot& slot) const override;
  bool SetSize(const Slot& slot, int size) override;

 private:
  QObject* object_;
};

// A window: its class name, its caption, and the components it owns, in their order (one
// flat list, as a designed window owns every control on it).
class QtForm : public QtComponent {
 public:
  QtForm(QObject* window, std::string class_name, const std::vector<QObject*>& components);

  std::string Name() const override { return class_name_; }
  bool IsForm() const override { return true; }
  std::vector<FormComponent*> Components() override;

 private:
  std::string class_name_;
  std::vector<std::unique_ptr<QtComponent>> components_;
};

}  // namespace grevik
