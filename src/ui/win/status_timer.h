// StatusTimer: the main window's timer (Timer1 to the language file), a Win32 timer of the
// owner window that arrives there as WM_TIMER with id(). Running from creation. Properties:
// interval (milliseconds) and enabled.
#pragma once

#include "ui/typed_component.h"
#include "ui/win/win_api.h"

namespace grevik {

class StatusTimer : public TypedComponent {
 public:
  StatusTimer(HWND owner, UINT_PTR id, int interval_ms);
  ~StatusTimer() override;

  UINT_PTR id() const { return id_; }
  std::string Name() const override;

 protected:
  std::optional<bool> Flag(const Slot& slot) const override;
  bool SetFlag(const Slot& slot, bool on) override;
  std::optional<int> Size(const Slot& slot) const override;
  bool SetSize(const Slot& slot, int size) override;

 private:
  void Start();

  HWND owner_;
  UINT_PTR id_;
  int interval_ms_;
  bool running_ = false;
};

}  // namespace grevik
