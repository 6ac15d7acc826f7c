/*
 * Lays out a modal dialog with a report list above a strip holding one default button, and fills
 * the list from ready-made cell texts. The rows go in before the dialog is run, and hiding it, by
 * whichever way it closes, empties the list again. The window reads no lock table itself, so it
 * shows what SetRows was last given.
 */
#include "ui/qt/locks_window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt/report_list.h"
#include "ui/window_design.h"

namespace grevik {

LocksWindow::LocksWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(kLocksName);
  setWindowTitle(kLocksCaption);
  setModal(true);
  resize(kLocksWidth, kLocksHeight);

  list_ = MakeReportList(this, kLockListName, kLockColumns, true);
  strip_ = new QWidget(this);
  strip_->setObjectName(kLocksStripName);
  strip_->setFixedHeight(kLocksStripHeight);
  ok_ = new QPushButton(kLocksOkCaption, strip_);
  ok_->setObjectName(kLocksOkName);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);  // Esc rejects: closes as well

  auto* strip_layout = new QHBoxLayout(strip_);
  strip_layout->setContentsMargins(8, 8, 8, 8);
  strip_layout->addStretch();
  strip_layout->addWidget(ok_);
  strip_layout->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(list_);
  layout->addWidget(strip_);
}

void LocksWindow::SetRows(const std::vector<LockRowTexts>& rows) {
  ClearRows(*list_);
  QList<QTreeWidgetItem*> items;
  // The items start without a parent and join the list in one call, which hands their ownership to
  // it.
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const LockRowTexts& cells : rows) {
    auto* row = new QTreeWidgetItem();
    SetRowCells(*row, cells);
    items.append(row);
  }
  list_->addTopLevelItems(items);
  // A column never narrower than designed, and wide enough for its texts in this font.
  for (int column = 0; column < kLockColumnCount; ++column) {
    list_->resizeColumnToContents(column);
    // The measured width is read back after the resize: designed 100 and measured 130 gives 130,
    // measured 60 gives 100. The rows must already be in the list to be measured.
    list_->setColumnWidth(column, std::max(kLockColumns[column].width, list_->columnWidth(column)));
  }
}

void LocksWindow::SpeedForm1Deactivate() {
  ClearRows(*list_);
}

std::vector<QObject*> LocksWindow::Components() {
  return {this, list_, strip_, ok_};
}

void LocksWindow::hideEvent(QHideEvent* event) {
  SpeedForm1Deactivate();
  QDialog::hideEvent(event);
}

}  // namespace grevik
