// LocksWindow: the modal "Locks" window, a copy of the record locks at the moment it opens.
// It only shows; OK, Enter or Esc close it, and its rows are discarded as it closes. Made
// hidden with the main window, its owner, and living as long as it.
#pragma once

#include <memory>
#include <vector>

#include "i18n/form_component.h"
#include "ui/cell_texts.h"
#include "ui/win/win_api.h"

namespace grevik {

class LocksWindow {
 public:
  explicit LocksWindow(HWND owner);
  ~LocksWindow();

  // Shows the rows, in the order given, and returns once the window has closed (the owner
  // is disabled meanwhile). A quit message ends it too and is left for the caller's loop.
  void ShowModal(const std::vector<LockRowTexts>& rows);
  // SpeedForm1Deactivate: discards the rows (from the last to the first).
  void SpeedForm1Deactivate();
  // Closes the window; ShowModal then returns.
  void Close();

  HWND hwnd() const { return hwnd_; }
  HWND list() const { return list_; }
  HWND ok_button() const { return ok_; }
  // The window and its controls, as the language file names them.
  std::vector<std::unique_ptr<FormComponent>> Components();

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void Layout();
  bool IsOwnKey(const MSG& message) const;

  HWND owner_;
  HWND hwnd_ = nullptr;
  HWND list_ = nullptr;
  HWND strip_ = nullptr;
  HWND ok_ = nullptr;
  bool open_ = false;
};

}  // namespace grevik
