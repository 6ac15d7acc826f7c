#include "i18n/text_table.h"

#include <map>

#include "support/ansi.h"

namespace grevik {
namespace {

// Built once; read-only afterwards, so any thread may look up.
const std::map<int, std::string>& Table() {
  static const std::map<int, std::string> table = {
      {kTextRunning, Cp1251FromUtf8("Запущена")},
      {kTextStopped, Cp1251FromUtf8("Остановлена")},
      {kTextAllModules, "ALL"},
  };
  return table;
}

}  // namespace

std::string GetText(int id) {
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : it->second;
}

}  // namespace grevik
