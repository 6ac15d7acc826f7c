// Windows-1251 texts of the server to and from Qt's strings, at the window's edge only.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace grevik {

QString QtText(std::string_view cp1251);
std::string Cp1251Text(const QString& text);

}  // namespace grevik
