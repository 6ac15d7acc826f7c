// The read-only report lists of the windows on the common controls' list view: whole-row
// selection, fixed column captions and widths, cells as Windows-1251 texts.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "ui/client_rows.h"
#include "ui/win/win_api.h"
#include "ui/window_design.h"

namespace grevik {

// A list view child of parent with the columns; grid_lines draws lines between the cells.
HWND MakeReportList(HWND parent, int id, std::span<const ReportColumn> columns, HFONT font,
                    bool grid_lines);

int RowCount(HWND list);
void AppendRow(HWND list);
void SetRowCell(HWND list, int row, int column, const std::string& cp1251);
std::string RowCellText(HWND list, int row, int column);
std::wstring ColumnCaption(HWND list, int column);
// Removes every row, from the last to the first.
void ClearRows(HWND list);
// Widens each column that its caption or its cells do not fit in this font; none becomes
// narrower than designed.
void FitColumns(HWND list, std::span<const ReportColumn> columns);

// A list of rows whose cells are given all at once (the locks window's copy).
template <typename Cells>
void SetRows(HWND list, const std::vector<Cells>& rows) {
  ClearRows(list);
  for (const Cells& cells : rows) {
    const int row = RowCount(list);
    AppendRow(list);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      SetRowCell(list, row, column, cells[column]);
    }
  }
}

// The connections list as ClientRows drives it.
class ListViewRows : public RowList {
 public:
  explicit ListViewRows(HWND list) : list_(list) {}
  void AppendRow() override;
  void SetCell(int row, int column, const std::string& text) override;
  void DeleteRow(int row) override;
  void Reorder(const std::vector<int>& order) override;

 private:
  HWND list_;
};

}  // namespace grevik
