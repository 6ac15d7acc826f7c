// The read-only report lists of the windows: whole-row selection, Arial 8 point, fixed
// column captions and widths; each cell also keeps its Windows-1251 text for sorting.
#pragma once

#include <QTreeWidget>
#include <span>
#include <string>
#include <vector>

#include "ui/client_rows.h"
#include "ui/window_design.h"

namespace grevik {

// A list named name with the columns; grid_lines draws lines between the cells.
QTreeWidget* MakeReportList(QWidget* parent, const char* name,
                            std::span<const ReportColumn> columns, bool grid_lines);

// Sets a cell from a Windows-1251 text; an unchanged text costs no repaint.
void SetRowCell(QTreeWidgetItem& row, int column, const std::string& cp1251);
// The Windows-1251 text of a cell set by SetRowCell.
std::string RowCellText(const QTreeWidgetItem& row, int column);

template <typename Cells>
void SetRowCells(QTreeWidgetItem& row, const Cells& cells) {
  for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
    SetRowCell(row, column, cells[column]);
  }
}

// Removes every row, from the last to the first.
void ClearRows(QTreeWidget& list);

// The connections list as ClientRows drives it.
class TreeRowList : public RowList {
 public:
  explicit TreeRowList(QTreeWidget& list) : list_(list) {}
  void AppendRow() override;
  void SetCell(int row, int column, const std::string& text) override;
  void DeleteRow(int row) override;
  void Reorder(const std::vector<int>& order) override;

 private:
  QTreeWidget& list_;
};

}  // namespace grevik
