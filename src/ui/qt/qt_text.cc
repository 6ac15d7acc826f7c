#include "ui/qt/qt_text.h"

#include <algorithm>

#include "platform/codepage.h"

namespace grevik {

QString QtText(std::string_view cp1251) {
  // Most cells are digits, dates and addresses: ASCII needs no code page.
  const bool ascii = std::all_of(cp1251.begin(), cp1251.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return QString::fromLatin1(cp1251.data(), static_cast<qsizetype>(cp1251.size()));
  return QString::fromStdString(Utf8OfCp1251(cp1251));
}

std::string Cp1251Text(const QString& text) {
  return Cp1251OfUtf8(text.toStdString());
}

}  // namespace grevik
