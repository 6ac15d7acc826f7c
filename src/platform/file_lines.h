// A file read line by line in pieces, so that a large file is never held whole.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace grevik {

// Calls line(text) for every line of a regular file, without its "\n"; a last line without
// one counts too. False when the path is no regular file or cannot be read (the lines seen
// before a read error have been handed over).
bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line);

}  // namespace grevik
