#include "ui/win/win_text.h"

namespace grevik {

namespace {

constexpr UINT kCp1251 = 1251;

}  // namespace

std::wstring WideText(std::string_view cp1251) {
  if (cp1251.empty()) return {};
  const int size = static_cast<int>(cp1251.size());
  std::wstring text(MultiByteToWideChar(kCp1251, 0, cp1251.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(kCp1251, 0, cp1251.data(), size, text.data(), static_cast<int>(text.size()));
  return text;
}

std::string Cp1251Text(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string bytes(WideCharToMultiByte(kCp1251, 0, text.data(), size, nullptr, 0, "?", nullptr),
                    '\0');
  WideCharToMultiByte(kCp1251, 0, text.data(), size, bytes.data(), static_cast<int>(bytes.size()),
                      "?", nullptr);
  return bytes;
}

std::string WindowText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return Cp1251Text(text);
}

}  // namespace grevik
