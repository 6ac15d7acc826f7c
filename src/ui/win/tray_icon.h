// TrayIcon: the window's icon in the notification area (RxTrayIcon1 to the language file).
// Active from creation, without hint or menu; a click on it reaches the owner window as the
// callback message. Explorer's restart (TaskbarCreated) calls for Restore. Properties: hint
// and active.
#pragma once

#include "ui/typed_component.h"
#include "ui/win/win_api.h"

namespace grevik {

class TrayIcon : public TypedComponent {
 public:
  TrayIcon(HWND owner, UINT callback_message, HICON icon);
  ~TrayIcon() override;

  // Adds the icon again after the notification area was made anew; nothing when inactive.
  void Restore();
  bool active() const { return active_; }
  // What the shell knows the icon by: the owner, the id and the callback message.
  const NOTIFYICONDATAW& data() const { return data_; }

  std::string Name() const override;

 protected:
  std::optional<std::string> Text(const Slot& slot) const override;
  bool SetText(const Slot& slot, std::string_view text) override;
  std::optional<bool> Flag(const Slot& slot) const override;
  bool SetFlag(const Slot& slot, bool on) override;

 private:
  bool Add();
  void Delete();

  NOTIFYICONDATAW data_ = {};
  bool active_ = false;
};

}  // namespace grevik
