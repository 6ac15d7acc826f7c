// QtComponent and QtForm: the window's Qt objects as the language file's form texts see them
// (FormComponent). Properties: caption, hint, visible, enabled, width and height of widgets and
// menu items, interval and enabled of timers, hint and active of the tray icon; the lists
// "columns" (caption, width) of report lists and "panels" (text, width) of status bars.
// Booleans read and write as "True" and "False".
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "i18n/form_component.h"

namespace grevik {

class QtComponent : public FormComponent {
 public:
  // The component's name is the object's name.
  explicit QtComponent(QObject* object) : object_(object) {}

  std::string Name() const override;
  std::string Property(std::string_view name) const override;
  bool SetProperty(std::string_view name, std::string_view value) override;
  int ItemCount(std::string_view list) const override;
  std::string ItemProperty(std::string_view list, int index, std::string_view name) const override;
  bool SetItemProperty(std::string_view list, int index, std::string_view name,
                       std::string_view value) override;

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
