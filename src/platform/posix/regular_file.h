// Opening a file to read it whole, for the readers that stream it and those that take it in
// one piece alike: only a regular file of bounded size, never waiting for a writer.
#pragma once

#include <cstddef>
#include <string>

namespace grevik {

// The descriptor of the file opened for reading; -1, with the reason in *error, when it
// cannot be opened or examined, is no regular file, or is larger than max_size bytes.
int OpenRegularFile(const std::string& path, size_t max_size, std::string* error);

// The reason when a file turns out larger than max_size bytes.
std::string LargerThanText(size_t max_size);

}  // namespace grevik
