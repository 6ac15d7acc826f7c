// ListSort: the sort state of the connections list and its comparison of row texts. A click
// on the sort column turns the direction; a click on another column sorts it ascending.
// Every cell compares as text (so "10" sorts before "9"), letters A to Z without case.
#pragma once

#include <string_view>

namespace grevik {

class ListSort {
 public:
  // Column k was clicked: the new sort column and direction.
  void Click(int column);

  int column() const { return column_; }
  int direction() const { return direction_; }

  // Below 0, 0 or above 0 as a sorts before, with or after b in the current direction.
  int Compare(std::string_view a, std::string_view b) const;

 private:
  int column_ = -1;  // none until the first click
  int direction_ = 1;
};

// a against b, case-insensitive for the letters A to Z and byte-wise otherwise.
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace grevik
