// Numbered texts of the current language (Windows-1251), read by any thread. The language
// object publishes a whole new table when it loads a language; a published table is never
// changed or freed, so a lookup takes no lock. Until the first publication the built-in
// texts answer.
#pragma once

#include <string>

namespace grevik {

class TResStrings;

constexpr int kTextRunning = 1010210;     // "Запущена"
constexpr int kTextStopped = 1010220;     // "Остановлена"
constexpr int kTextAllModules = 1099990;  // "ALL": the module list of a client with all modules

// The text with that identifier; empty when there is none.
std::string GetText(int id);

// Makes a copy of the table's texts the ones GetText answers from. Called by the language
// object only (one thread at a time).
void PublishTexts(const TResStrings& table);

}  // namespace grevik
