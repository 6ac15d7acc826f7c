#include "ui/client_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/clients_env.h"

namespace grevik {
namespace {

// A list that keeps what it is told, as a toolkit's list would show it.
class ShownList : public RowList {
 public:
  void AppendRow() override { rows.emplace_back(kClientColumnCount); }
  void SetCell(int row, int column, const std::string& text) override {
    rows.at(row).at(column) = text;
    ++writes;
  }
  void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
  void Reorder(const std::vector<int>& order) override {
    std::vector<std::vector<std::string>> sorted;
    for (int from : order) sorted.push_back(rows.at(from));
    rows = sorted;
  }

  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (const auto& row : rows) cells.push_back(row[column]);
    return cells;
  }

  std::vector<std::vector<std::string>> rows;
  int writes = 0;
};

// The window's side of the operator view: what its thread does when woken.
class ClientRowsTest : public ::testing::Test {
 protected:
  ClientRowsTest() : view_([] {}, nullptr), env_(view_), rows_(list_) { view_.SetVisible(true); }

  bool Handle() { return rows_.Apply(view_.Take(), view_.visible()); }
  void Show(bool shown) { view_.SetVisible(shown); }

  QueuedOperatorView view_;
  ClientsEnv env_;
  ShownList list_;
  ClientRows rows_;
};

TEST_F(ClientRowsTest, HeloGivesARowAtTheCycleAndByeTakesIt) {
  TClientItem& anna = env_.Register("DESK-A", "anna");
  env_.Touch(anna);
  EXPECT_TRUE(Handle());  // only the status bar: no row before the cycle
  EXPECT_TRUE(list_.rows.empty());

  env_.MaintenanceCycle();
  EXPECT_FALSE(Handle());
  ASSERT_EQ(list_.rows.size(), 1u);
  EXPECT_EQ(list_.rows[0][0], std::to_string(anna.ID));
  EXPECT_EQ(list_.rows[0][1], "DESK-A");

  TClientItem& boris = env_.Register("DESK-B", "boris");
  env_.MaintenanceCycle();
  Handle();
  anna.Login = "anya";
  const int writes = list_.writes;
  env_.Touch(anna);
  Handle();
  // Appended at the end; the refreshed row keeps its place and only its changed cells (the
  // user, perhaps the last time) are written.
  EXPECT_EQ(list_.Column(2), (std::vector<std::string>{"anya", "boris"}));
  EXPECT_LE(list_.writes - writes, 2);

  env_.Disconnect(anna);  // BYE
  EXPECT_TRUE(Handle());
  EXPECT_EQ(list_.Column(0), std::vector<std::string>{std::to_string(boris.ID)});
  EXPECT_EQ(rows_.Count(), 1);
}

TEST_F(ClientRowsTest, AHiddenWindowLosesRowsButGetsNone) {
  TClientItem& leaving = env_.Register("DESK-A", "anna");
  env_.Register("DESK-B", "boris");
  env_.MaintenanceCycle();
  Handle();

  Show(false);
  env_.Disconnect(leaving);
  TClientItem& late = env_.Register("DESK-C", "clara");
  env_.MaintenanceCycle();
  env_.Touch(late);
  Handle();
  EXPECT_EQ(list_.Column(1), std::vector<std::string>{"DESK-B"});

  Show(true);  // shown again: nothing rebuilt until the next cycle
  Handle();
  EXPECT_EQ(list_.Column(1), std::vector<std::string>{"DESK-B"});
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(list_.Column(1), (std::vector<std::string>{"DESK-B", "DESK-C"}));
}

TEST_F(ClientRowsTest, AColumnClickSortsOnceByText) {
  for (int i = 1; i <= 10; ++i) env_.Register(i % 2 ? "beta" : "Alpha", "u" + std::to_string(i));
  for (int i = 0; i < 8; ++i) env_.Disconnect(env_.clients.Item(0));  // IDs 9 and 10 remain
  env_.clients.Item(0).Login = "zed";
  env_.MaintenanceCycle();
  Handle();
  ASSERT_EQ(list_.Column(0), (std::vector<std::string>{"10", "9"}));  // newest first

  struct Click {
    int column;
    int direction;
    std::vector<std::string> cells;
  };
  const Click clicks[] = {
      {0, 1, {"10", "9"}},        {0, -1, {"9", "10"}},   {1, 1, {"Alpha", "beta"}},
      {1, -1, {"beta", "Alpha"}}, {2, 1, {"u10", "zed"}},
  };
  for (const Click& click : clicks) {
    rows_.ColumnClick(click.column);
    EXPECT_EQ(rows_.sort().direction(), click.direction);
    EXPECT_EQ(list_.Column(click.column), click.cells) << "column " << click.column;
  }

  // The rows know their clients after sorting: a refresh finds its own row.
  TClientItem& nine = env_.clients.Item(0);
  nine.CompName = "gamma";
  env_.Touch(nine);
  env_.Register("aaa", "aaa");  // a new row goes last
  env_.MaintenanceCycle();
  Handle();
  EXPECT_EQ(list_.Column(2), (std::vector<std::string>{"u10", "zed", "aaa"}));
  EXPECT_EQ(list_.Column(1), (std::vector<std::string>{"Alpha", "gamma", "aaa"}));
  env_.Disconnect(nine);
  Handle();
  EXPECT_EQ(list_.Column(2), (std::vector<std::string>{"u10", "aaa"}));
}

}  // namespace
}  // namespace grevik
