/*
 * Turns calls from the server's threads into queued updates that the window's thread collects in
 * batches with Take.
 */
#include "ui/queued_operator_view.h"

#include <utility>

namespace grevik {

QueuedOperatorView::QueuedOperatorView(std::function<void()> wake, FormComponent* form)
    : wake_(std::move(wake)), form_(form) {}

void QueuedOperatorView::RefreshClientRow(const TClientItem& client) {
  if (!visible()) return;
  Push({ViewUpdate::Kind::kRefreshRow, client.ID, ClientRowCells(client)});
}

void QueuedOperatorView::RemoveClientRow(const TClientItem& client) {
  Push({ViewUpdate::Kind::kRemoveRow, client.ID, {}});
}

void QueuedOperatorView::UpdateStatusBar() {
  Push({ViewUpdate::Kind::kStatusBar, 0, {}});
}

// The row index is the window's to find; the caller's index names a record, not a row.
void QueuedOperatorView::UpdateListBox(int, const TClientItem& client, bool is_list_index) {
  if (!visible()) return;
  Push({is_list_index ? ViewUpdate::Kind::kRefreshRow : ViewUpdate::Kind::kListBox, client.ID,
        ClientRowCells(client)});
}

std::vector<ViewUpdate> QueuedOperatorView::Take() {
  std::vector<ViewUpdate> taken;
  std::lock_guard lock(mutex_);
  // Swapping keeps the lock short, and the emptied queue makes the next Push wake the window
  // again.
  taken.swap(queue_);
  return taken;
}

void QueuedOperatorView::Push(ViewUpdate update) {
  bool was_empty;
  {
    std::lock_guard lock(mutex_);
    was_empty = queue_.empty();
    queue_.push_back(std::move(update));
  }
  // Called after the lock is released, so a wake that takes the mutex again can't deadlock. Three
  // pushes before one Take wake the window once; the batch carries all three.
  if (was_empty) wake_();
}

}  // namespace grevik
