// Comma texts: the item lists of settings such as the command listener's host list.
#pragma once

#include <string>
#include <vector>

namespace grevik {

// Items of a comma text: separated by commas or blanks, double quotes around an item with
// blanks ("a, b" and a "b c" give a and b c).
std::vector<std::string> SplitCommaText(const std::string& text);

}  // namespace grevik
