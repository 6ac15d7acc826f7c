// A file read line by line in pieces, so that a large file is never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace grevik {

// Calls line(text) for every line of a regular file, without its "\n"; a last line without
// one counts too. False when the path is no regular file or cannot be read (the lines seen
// before a read error have been handed over).
bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line);

// The same for a file of at most max_size bytes (one that grows past it while it is read
// counts as larger), with the reason of a false in *error, as ReadRegularFile gives it.
bool ForEachFileLine(const std::string& path, size_t max_size,
                     const std::function<void(std::string_view)>& line, std::string* error);

}  // namespace grevik
