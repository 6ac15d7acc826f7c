// TTavrinLanguage: which language is current, where its file lies and when the text table
// and the windows take its texts. The choice is kept in the settings file as
// [Localization] CurrentLanguage ("default" when missing or blank); the file is
// <program folder>lng/<language>.lng. Used on the main thread during start-up only.
#pragma once

#include <string>
#include <vector>

#include "i18n/form_component.h"
#include "i18n/res_strings.h"

namespace grevik {

class TTavrinLanguage {
 public:
  // program_folder ends with "/"; the language folder is its "lng/".
  explicit TTavrinLanguage(std::string program_folder);

  // The current language file's path. Creates the language folder, and on the first call
  // chooses the language from the settings file (SetLanguage).
  std::string LanguageFileName();
  // Makes name current, loads its texts and writes the choice back to the settings file.
  // A name that would leave the language folder is refused (logged) for "default"; a
  // settings file that cannot be written is logged and the language applies all the same.
  void SetLanguage(const std::string& name);
  // Builds the text table afresh (built-in texts, then the file's translations) and
  // publishes it to GetText.
  void LoadLanguage();
  // Applies the current language file to the window; without a window it still makes the
  // first choice of the language.
  void TranslateWindow(FormComponent* window);
  // Writes every text into the current language file, keeping what the file holds.
  void SaveLanguage();

  const std::string& CurrentLanguage() const { return language_; }

 private:
  std::string folder_;
  std::string language_;  // empty until the first choice
  TResStrings table_;
};

// The process's language object: language files beside the program.
TTavrinLanguage& TavrinLanguage();

// An argument that is any one character followed by SAVELANGUAGE, letter case ignored.
bool HasSaveLanguageSwitch(const std::vector<std::string>& args);
// SaveLanguage of the process's language object when the arguments ask for it.
void SaveLanguageWhenAsked(const std::vector<std::string>& args);

}  // namespace grevik
