// LocksWindow: the modal "Locks" window, a copy of the record locks at the moment it opens.
// It only shows; OK, Enter or Esc close it, and its rows are discarded as it closes.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <vector>

#include "ui/cell_texts.h"

namespace grevik {

class LocksWindow : public QDialog {
 public:
  explicit LocksWindow(QWidget* parent);

  // Replaces the rows by one per lock, in the order given.
  void SetRows(const std::vector<LockRowTexts>& rows);
  // SpeedForm1Deactivate: discards the rows (from the last to the first).
  void SpeedForm1Deactivate();

  QTreeWidget& list() const { return *list_; }
  QPushButton& ok_button() const { return *ok_; }
  // The window and its controls, as the language file names them.
  std::vector<QObject*> Components();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QTreeWidget* list_;
  QWidget* strip_;
  QPushButton* ok_;
};

}  // namespace grevik
