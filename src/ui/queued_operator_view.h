// QueuedOperatorView: the operator view of the window. Its calls arrive on connection and
// maintenance threads under RegistryLock; each becomes an update carrying copies of the cell
// texts, keyed by client ID (the record may be gone by the time the window reads it), queued
// for the window's thread. A call never waits for the window and no update is dropped: the
// queue only holds a short lock of its own, and wakes the window when it stops being empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "registry/operator_view.h"
#include "ui/cell_texts.h"

namespace grevik {

struct ViewUpdate {
  enum class Kind {
    kListBox,     // the maintenance cycle: bring the row up to date, adding it when missing
    kRefreshRow,  // a command touched the record: its row if there is one, else the status bar
    kRemoveRow,   // the record goes: its row goes, visible or not
    kStatusBar,
  };
  Kind kind = Kind::kStatusBar;
  int32_t client_id = 0;
  ClientRowTexts cells;  // kListBox and kRefreshRow only
};

class QueuedOperatorView : public OperatorView {
 public:
  // wake runs on the calling thread each time the queue turns non-empty; it must not block.
  // form is what the language file translates (none: no translation).
  QueuedOperatorView(std::function<void()> wake, FormComponent* form);

  void RefreshClientRow(const TClientItem& client) override;
  void RemoveClientRow(const TClientItem& client) override;
  void UpdateStatusBar() override;
  void UpdateListBox(int index, const TClientItem& client, bool is_list_index) override;
  FormComponent* TranslatableForm() override { return form_; }

  // The window tells whether it is shown; row updates of a hidden window are not queued.
  void SetVisible(bool visible) { visible_.store(visible, std::memory_order_relaxed); }
  bool visible() const { return visible_.load(std::memory_order_relaxed); }

  // Every queued update, oldest first; the queue is left empty.
  std::vector<ViewUpdate> Take();

 private:
  void Push(ViewUpdate update);

  std::function<void()> wake_;
  FormComponent* form_;
  std::atomic<bool> visible_{false};
  std::mutex mutex_;
  std::vector<ViewUpdate> queue_;  // guarded by mutex_
};

}  // namespace grevik
