// The table from file extension to the content type of a reply that sends the file.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// The content type for a file name, by its extension without regard to ASCII case;
// "application/octet-stream" for an unknown or missing extension.
std::string_view ContentTypeOfFile(std::string_view file_name);

}  // namespace grevik
