// Numbered texts of the current language (Windows-1251). Until language files arrive, the
// table holds the built-in defaults of the texts the server uses.
#pragma once

#include <string>

namespace grevik {

constexpr int kTextRunning = 1010210;     // "Запущена"
constexpr int kTextStopped = 1010220;     // "Остановлена"
constexpr int kTextAllModules = 1099990;  // "ALL": the module list of a client with all modules

// The text with that identifier; empty when there is none.
std::string GetText(int id);

}  // namespace grevik
