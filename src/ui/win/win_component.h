// WinComponent and WinForm: the windows' Win32 controls as the language file's form texts see
// them (TypedComponent converts the texts). Windows and controls: caption, visible, enabled,
// width and height, and the lists "columns" (caption, width) of report lists and "panels"
// (text, width) of the status bar; toolbar buttons: caption, visible, enabled; menu items:
// caption, enabled; a menu: none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/typed_component.h"
#include "ui/win/win_api.h"

namespace grevik {

class WinComponent : public TypedComponent {
 public:
  enum class Kind { kWindow, kReportList, kStatusBar, kToolButton, kMenu, kMenuItem };

  // A window or control: kWindow, kReportList or kStatusBar.
  WinComponent(std::string name, Kind kind, HWND hwnd)
      : name_(std::move(name)), kind_(kind), hwnd_(hwnd) {}
  // A toolbar's button by its command id.
  WinComponent(std::string name, HWND toolbar, int command)
      : name_(std::move(name)), kind_(Kind::kToolButton), hwnd_(toolbar), command_(command) {}
  // A menu (command 0) or a menu's item by its command id.
  WinComponent(std::string name, HMENU menu, int command)
      : name_(std::move(name)),
        kind_(command ? Kind::kMenuItem : Kind::kMenu),
        menu_(menu),
        command_(command) {}

  std::string Name() const override { return name_; }
  int ItemCount(std::string_view list) const override;

 protected:
  std::optional<std::string> Text(const Slot& slot) const override;
  bool SetText(const Slot& slot, std::string_view text) override;
  std::optional<bool> Flag(const Slot& slot) const override;
  bool SetFlag(const Slot& slot, bool on) override;
  std::optional<int> Size(const Slot& slot) const override;
  bool SetSize(const Slot& slot, int size) override;

 private:
  bool IsWindow() const { return hwnd_ && kind_ != Kind::kToolButton; }

  std::string name_;
  Kind kind_;
  HWND hwnd_ = nullptr;
  HMENU menu_ = nullptr;
  int command_ = 0;
};

// A window: its class name, its caption, and the components it owns, in their order (one
// flat list, as a designed window owns every control on it).
class WinForm : public WinComponent {
 public:
  WinForm(std::string class_name, HWND window)
      : WinComponent(std::move(class_name), Kind::kWindow, window) {}

  bool IsForm() const override { return true; }
  std::vector<FormComponent*> Components() override { return order_; }

  void Add(std::unique_ptr<FormComponent> component) {
    order_.push_back(component.get());
    owned_.push_back(std::move(component));
  }
  // One that lives elsewhere (the tray icon, the timer).
  void Add(FormComponent* component) { order_.push_back(component); }

 private:
  std::vector<std::unique_ptr<FormComponent>> owned_;
  std::vector<FormComponent*> order_;
};

}  // namespace grevik
