#include "ui/client_rows.h"

#include <algorithm>
#include <exception>
#include <numeric>

#include "log/log.h"
#include "support/safe_format.h"

namespace grevik {

namespace {

constexpr int kDebugLevel = 50;

}  // namespace

bool ClientRows::Apply(const std::vector<ViewUpdate>& updates, bool shown) {
  bool status = false;
  for (const ViewUpdate& update : updates) {
    switch (update.kind) {
      case ViewUpdate::Kind::kListBox:
        UpdateListBox(update, false, shown);
        break;
      case ViewUpdate::Kind::kRefreshRow:
        if (shown && IndexOf(update.client_id) < 0) {
          status = true;
        } else {
          UpdateListBox(update, true, shown);
        }
        break;
      case ViewUpdate::Kind::kRemoveRow:
        RemoveClientRow(update.client_id);
        break;
      case ViewUpdate::Kind::kStatusBar:
        status = true;
        break;
    }
  }
  return status;
}

void ClientRows::UpdateListBox(const ViewUpdate& update, bool is_list_index, bool shown) {
  try {
    InternalUpdateListBox(update, is_list_index, shown);
  } catch (const std::exception& e) {
    LogError(SafeFormat("InternalUpdateListBox EXCEPTION:: E.Message=%s", e.what()));
  }
}

void ClientRows::InternalUpdateListBox(const ViewUpdate& update, bool is_list_index, bool shown) {
  if (!shown) return;
  int index = IndexOf(update.client_id);
  if (index < 0 && !is_list_index) {
    index = Count();
    list_.AppendRow();
    rows_.push_back({update.client_id, {}});
    index_.emplace(update.client_id, index);
  }
  const bool trace = LogWants(kDebugLevel);
  if (trace) {
    LogDebug(SafeFormat(">>>>> CALL UpdateListBox Step1: AIndex=%d; IsListIndex=%s", index,
                        BoolText(is_list_index)));
  }
  if (index < 0) return;
  ClientRowTexts& cells = rows_[index].cells;
  for (int column = 0; column < kClientColumnCount; ++column) {
    if (cells[column] == update.cells[column]) continue;  // unchanged: no repaint
    cells[column] = update.cells[column];
    list_.SetCell(index, column, cells[column]);
  }
  if (trace) LogDebug(SafeFormat(">>>>> EXIT UpdateListBox : AIndex=%d", index));
}

void ClientRows::RemoveClientRow(int32_t client_id) {
  const int index = IndexOf(client_id);
  if (index < 0) return;
  list_.DeleteRow(index);
  rows_.erase(rows_.begin() + index);
  index_.erase(client_id);
  for (auto& [id, row] : index_) {
    if (row > index) --row;
  }
}

int ClientRows::IndexOf(int32_t client_id) const {
  auto it = index_.find(client_id);
  return it == index_.end() ? -1 : it->second;
}

void ClientRows::ColumnClick(int column) {
  sort_.Click(column);
  if (column < 0 || column >= kClientColumnCount) return;
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return sort_.Compare(rows_[a].cells[column], rows_[b].cells[column]) < 0;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (int from : order) sorted.push_back(std::move(rows_[from]));
  rows_ = std::move(sorted);
  for (int i = 0; i < Count(); ++i) index_[rows_[i].client_id] = i;
  list_.Reorder(order);
}

}  // namespace grevik
