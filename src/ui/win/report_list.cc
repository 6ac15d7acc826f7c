#include "ui/win/report_list.h"

#include <algorithm>

#include "ui/win/win_api.h"
#include "ui/win/win_text.h"

namespace grevik {

namespace {

// The list view's own room around a text in a column.
constexpr int kCellPadding = 14;

int TextWidth(HWND list, const std::wstring& text) {
  return static_cast<int>(
      SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// Each row's place after the reorder, kept in its item data while the list sorts.
int CALLBACK ByNewPlace(LPARAM a, LPARAM b, LPARAM) {
  return static_cast<int>(a - b);
}

}  // namespace

HWND MakeReportList(HWND parent, int id, std::span<const ReportColumn> columns, HFONT font,
                    bool grid_lines) {
  HWND list = CreateWindowExW(
      WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0,
      0, parent, reinterpret_cast<HMENU>(INT_PTR{id}), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  DWORD extended = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
  if (grid_lines) extended |= LVS_EX_GRIDLINES;
  ListView_SetExtendedListViewStyle(list, extended);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    std::wstring caption = WideText(columns[i].caption);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = columns[i].width;
    column.pszText = caption.data();
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  return list;
}

int RowCount(HWND list) {
  return ListView_GetItemCount(list);
}

void AppendRow(HWND list) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  item.iItem = RowCount(list);
  item.pszText = const_cast<wchar_t*>(L"");
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void SetRowCell(HWND list, int row, int column, const std::string& cp1251) {
  std::wstring text = WideText(cp1251);
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text.data();
  SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

std::string RowCellText(HWND list, int row, int column) {
  wchar_t buffer[512] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = static_cast<int>(std::size(buffer));
  const LRESULT length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return Cp1251Text(std::wstring_view(buffer, static_cast<size_t>(length)));
}

void ClearRows(HWND list) {
  for (int row = RowCount(list) - 1; row >= 0; --row) ListView_DeleteItem(list, row);
}

std::wstring ColumnCaption(HWND list, int column) {
  wchar_t caption[256] = {};
  LVCOLUMNW header = {};
  header.mask = LVCF_TEXT;
  header.pszText = caption;
  header.cchTextMax = static_cast<int>(std::size(caption));
  SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&header));
  return caption;
}

void FitColumns(HWND list, std::span<const ReportColumn> columns) {
  for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
    int width = TextWidth(list, ColumnCaption(list, column));
    for (int row = 0; row < RowCount(list); ++row) {
      width = std::max(width, TextWidth(list, WideText(RowCellText(list, row, column))));
    }
    width = std::max(columns[column].width, width + kCellPadding);
    if (width != ListView_GetColumnWidth(list, column))
      ListView_SetColumnWidth(list, column, width);
  }
}

void ListViewRows::AppendRow() {
  grevik::AppendRow(list_);
}

void ListViewRows::SetCell(int row, int column, const std::string& text) {
  SetRowCell(list_, row, column, text);
}

void ListViewRows::DeleteRow(int row) {
  ListView_DeleteItem(list_, row);
}

// The items themselves move, so that the selection follows its row.
void ListViewRows::Reorder(const std::vector<int>& order) {
  for (int place = 0; place < static_cast<int>(order.size()); ++place) {
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = order[place];
    item.lParam = place;
    SendMessageW(list_, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  ListView_SortItems(list_, ByNewPlace, 0);
}

}  // namespace grevik
