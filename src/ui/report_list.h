// The read-only report lists of the windows: whole-row selection, Arial 8 point, fixed
// column captions and widths; each cell also keeps its Windows-1251 text for sorting.
#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

namespace grevik {

struct ReportColumn {
  const char* caption;
  int width;
};

// A list named name with the columns; grid_lines draws lines between the cells.
QTreeWidget* MakeReportList(QWidget* parent, const char* name,
                            const std::vector<ReportColumn>& columns, bool grid_lines);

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

}  // namespace grevik
