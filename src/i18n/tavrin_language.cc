/*
 * Ties the chosen language name to its file, the text table and the published texts. A request for
 * the file name makes the first choice from the settings; choosing a language loads its table,
 * publishes it and then stores the name. LanguageFileName, SetLanguage and LoadLanguage call one
 * another in a ring, which ends because the name is set before loading starts.
 */
#include "i18n/tavrin_language.h"

#include <exception>
#include <utility>

#include "i18n/default_texts.h"
#include "i18n/form_texts.h"
#include "i18n/text_table.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/program_file.h"
#include "support/ansi.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

constexpr char kDefaultLanguage[] = "default";

// The name becomes part of a path: it must not lead out of the language folder.
bool StaysInFolder(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

}  // namespace

TTavrinLanguage::TTavrinLanguage(std::string program_folder)
    : folder_(std::move(program_folder) + "lng" + kPathDelimiter) {}

std::string TTavrinLanguage::LanguageFileName() {
  CreateFolder(folder_);
  // SetLanguage comes back here through LoadLanguage; by then language_ is not empty, so this
  // branch is not entered a second time.
  if (language_.empty()) {
    std::string name = Trim(ReadIniString("Localization", "CurrentLanguage", ""));
    SetLanguage(name.empty() ? kDefaultLanguage : name);
  }
  return folder_ + language_ + ".lng";
}

void TTavrinLanguage::SetLanguage(const std::string& name) {
  language_ = name;
  if (name.empty() || !StaysInFolder(name)) {
    LogError(SafeFormat("Language \"%s\" refused: not a file name in %s; \"%s\" used", name,
                        folder_, kDefaultLanguage));
    language_ = kDefaultLanguage;
  }
  LoadLanguage();
  try {
    WriteIniString("Localization", "CurrentLanguage", language_);
  } catch (const std::exception& e) {
    LogError(SafeFormat("SetLanguage: %s", e.what()));
  }
}

void TTavrinLanguage::LoadLanguage() {
  const std::string file_name = LanguageFileName();
  // The new table is filled aside and moved in when complete, so an exception during loading
  // leaves table_ as it was.
  TResStrings table;
  FillDefaultTexts(table);
  const bool found = FileExists(file_name);
  table.LoadFromFile(file_name);
  LogInfo(
      SafeFormat(found ? "Language %s loaded from %s" : "Language %s: no file %s, built-in texts",
                 language_, file_name));
  table_ = std::move(table);
  PublishTexts(table_);
}

void TTavrinLanguage::TranslateWindow(FormComponent* window) {
  ApplyFormTexts(window, LanguageFileName());
}

void TTavrinLanguage::SaveLanguage() {
  // This must come before the save: on a first use it is what loads table_, which is empty until
  // then.
  const std::string file_name = LanguageFileName();
  if (!table_.SaveToFile(file_name)) return;
  // Saving may have changed texts, since items take the file's translations, so they are published
  // again.
  PublishTexts(table_);
  LogNote(SafeFormat("Language %s saved to %s", language_, file_name));
}

TTavrinLanguage& TavrinLanguage() {
  static TTavrinLanguage language(ProgramFolder());
  return language;
}

bool HasSaveLanguageSwitch(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // The first character is dropped unseen: "-savelanguage" and "/SaveLanguage" match, a bare
    // "savelanguage" does not.
    if (arg.size() > 1 && AnsiSameText(std::string_view(arg).substr(1), "SAVELANGUAGE")) {
      return true;
    }
  }
  return false;
}

void SaveLanguageWhenAsked(const std::vector<std::string>& args) {
  if (HasSaveLanguageSwitch(args)) TavrinLanguage().SaveLanguage();
}

}  // namespace grevik
