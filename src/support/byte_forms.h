// ByteForms: how each byte value is written in some escaped form, as a table, so that escaping
// a text costs a look-up per byte and a copy per run of bytes that stand for themselves.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace grevik {

struct ByteForms {
  std::array<std::string, 256> form;
  std::array<bool, 256> plain;  // the byte stands for itself
};

// The table of form_of(byte) for every byte value.
template <typename FormOf>
ByteForms MakeByteForms(FormOf form_of) {
  ByteForms forms;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    forms.form[b] = form_of(byte);
    forms.plain[b] = forms.form[b] == std::string_view(&byte, 1);
  }
  return forms;
}

// Appends s in the forms of the table.
inline void AppendInForms(std::string* out, std::string_view s, const ByteForms& forms) {
  size_t plain_from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (forms.plain[byte]) continue;
    out->append(s.data() + plain_from, i - plain_from);
    out->append(forms.form[byte]);
    plain_from = i + 1;
  }
  out->append(s.data() + plain_from, s.size() - plain_from);
}

}  // namespace grevik
