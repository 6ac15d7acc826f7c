/*
 * Creates the tree widgets used as flat report lists and changes their rows. A cell is held twice:
 * as Qt text for display and as its original Windows-1251 bytes under a data role, and SetRowCell
 * writes both together. TreeRowList carries out row operations on such a list by position, so its
 * callers must pass indexes that are current.
 */
#include "ui/qt/report_list.h"

#include <QHeaderView>

#include "ui/qt/qt_text.h"

namespace grevik {

namespace {

constexpr int kCp1251Role = Qt::UserRole;

}  // namespace

QTreeWidget* MakeReportList(QWidget* parent, const char* name,
                            std::span<const ReportColumn> columns, bool grid_lines) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  // Lets Qt measure one row for all, which holds only while the rows are equally high.
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setFont(QFont("Arial", 8));
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  list->header()->setSectionsClickable(true);
  list->setColumnCount(static_cast<int>(columns.size()));
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    list->headerItem()->setText(i, QString::fromLatin1(columns[i].caption));
    list->setColumnWidth(i, columns[i].width);
  }
  if (grid_lines) {
    list->setStyleSheet(
        "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }");
  }
  return list;
}

void SetRowCell(QTreeWidgetItem& row, int column, const std::string& cp1251) {
  QByteArray bytes(cp1251.data(), static_cast<qsizetype>(cp1251.size()));
  // A new cell has no stored bytes, which equals an empty text: setting "" on it writes nothing,
  // and RowCellText still returns "".
  if (row.data(column, kCp1251Role).toByteArray() == bytes) return;  // unchanged: no repaint
  row.setData(column, kCp1251Role, bytes);
  row.setText(column, QtText(cp1251));
}

std::string RowCellText(const QTreeWidgetItem& row, int column) {
  return row.data(column, kCp1251Role).toByteArray().toStdString();
}

void ClearRows(QTreeWidget& list) {
  // Going backwards keeps the remaining indexes valid. A taken item no longer belongs to the list,
  // so it is deleted here.
  for (int i = list.topLevelItemCount() - 1; i >= 0; --i) delete list.takeTopLevelItem(i);
}

void TreeRowList::AppendRow() {
  // Constructing the item with the list as its parent appends it and makes the list its owner.
  new QTreeWidgetItem(&list_);
}

void TreeRowList::SetCell(int row, int column, const std::string& text) {
  SetRowCell(*list_.topLevelItem(row), column, text);
}

void TreeRowList::DeleteRow(int row) {
  delete list_.takeTopLevelItem(row);
}

// The items themselves move, so that the selection follows its row.
void TreeRowList::Reorder(const std::vector<int>& order) {
  QList<QTreeWidgetItem*> rows;
  while (list_.topLevelItemCount() > 0) rows.append(list_.takeTopLevelItem(0));
  QList<QTreeWidgetItem*> sorted;
  sorted.reserve(rows.size());
  // Each entry names the old position of the row that goes next: rows A, B, C with order 2, 0, 1
  // become C, A, B. The order must name each old row exactly once, since an item left out would no
  // longer belong to any list.
  for (int from : order) sorted.append(rows[from]);
  list_.addTopLevelItems(sorted);
}

}  // namespace grevik
