// ClientRows: the rows of the connections list, one per client ID, in the order shown, and
// how the queued updates of the operator view change them. The toolkit's list follows
// through RowList. Runs on the window's thread.
//
// A row appears only through the maintenance cycle's update of a shown window; a command's
// refresh brings an existing row up to date (else the status bar); a removal takes the row,
// shown or not. Sorting happens at a column click only: later rows are appended and
// refreshed rows keep their place.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ui/cell_texts.h"
#include "ui/list_sort.h"
#include "ui/queued_operator_view.h"

namespace grevik {

// The toolkit's report list, by row index; texts are Windows-1251.
class RowList {
 public:
  virtual ~RowList() = default;
  virtual void AppendRow() = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  virtual void DeleteRow(int row) = 0;
  // The rows now stand in this order: order[i] is the former index of the row now at i.
  virtual void Reorder(const std::vector<int>& order) = 0;
};

class ClientRows {
 public:
  explicit ClientRows(RowList& list) : list_(list) {}

  // Applies updates taken from the view, oldest first; shown tells whether the window is.
  // True when the status bar is to be rewritten (once for the whole batch).
  bool Apply(const std::vector<ViewUpdate>& updates, bool shown);
  // ListViewColumnClick: sorts the rows once by the column's texts.
  void ColumnClick(int column);

  int Count() const { return static_cast<int>(rows_.size()); }
  const ClientRowTexts& Cells(int row) const { return rows_[row].cells; }
  const ListSort& sort() const { return sort_; }

 private:
  struct Row {
    int32_t client_id;
    ClientRowTexts cells;
  };

  // UpdateListBox never raises: an error is logged and the batch goes on.
  void UpdateListBox(const ViewUpdate& update, bool is_list_index, bool shown);
  void InternalUpdateListBox(const ViewUpdate& update, bool is_list_index, bool shown);
  void RemoveClientRow(int32_t client_id);
  int IndexOf(int32_t client_id) const;  // -1: no row

  RowList& list_;
  std::vector<Row> rows_;
  std::unordered_map<int32_t, int> index_;  // client ID to row index
  ListSort sort_;
};

}  // namespace grevik
