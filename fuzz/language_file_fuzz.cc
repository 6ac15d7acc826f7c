// Language files from untrusted bytes: the text table's load and save (saving twice must
// give the same bytes) and a window's translation.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/default_texts.h"
#include "i18n/form_texts.h"
#include "i18n/res_strings.h"
#include "platform/file_io.h"
#include "platform/files.h"

namespace {

// A window of one list view with two columns, taking any property.
class AnyComponent : public grevik::FormComponent {
 public:
  AnyComponent(std::string name, std::vector<grevik::FormComponent*> owned)
      : name_(std::move(name)), owned_(std::move(owned)) {}
  std::string Name() const override { return name_; }
  // Only the component named TForm1 counts as a form; in the harness that is the window, not its
  // list view.
  bool IsForm() const override { return name_ == "TForm1"; }
  std::string Property(std::string_view) const override { return "text"; }
  bool SetProperty(std::string_view, std::string_view) override { return true; }
  int ItemCount(std::string_view) const override { return 2; }
  bool SetItemProperty(std::string_view, int index, std::string_view, std::string_view) override {
    // ItemCount promises two items, so 0 and 1 are the valid indexes; any other index from the
    // code under test ends the run as a finding.
    if (index < 0 || index >= 2) std::abort();
    return true;
  }
  std::vector<grevik::FormComponent*> Components() override { return owned_; }

 private:
  std::string name_;
  // Plain pointers that are not deleted here: the components must outlive this one.
  std::vector<grevik::FormComponent*> owned_;
};

const std::string& FilePath() {
  // Made once per process, so every input reuses the same file. mkstemp creates it and fills in
  // the name; the descriptor is closed because later access goes by path.
  static const std::string path = [] {
    char name[] = "/tmp/grevik-language-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

// Fills in the default texts first and then loads the file over them, so each call starts from the
// same table whatever the previous input held.
grevik::TResStrings Loaded() {
  grevik::TResStrings table;
  grevik::FillDefaultTexts(table);
  table.LoadFromFile(FilePath());
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  if (!WriteWholeFile(FilePath(), std::string_view(reinterpret_cast<const char*>(data), size))) {
    return 0;
  }
  AnyComponent list_view("ListView", {});
  AnyComponent window("TForm1", {&list_view});
  // Has to run before the first save below, which replaces the raw input in the file.
  ApplyFormTexts(&window, FilePath());

  if (!Loaded().SaveToFile(FilePath())) return 0;
  std::string first;
  std::string second;
  ReadWholeFile(FilePath(), &first);
  // Loads what the first save wrote and saves it again. The comparison is between two saves, not
  // between a save and the input, which may be any bytes.
  Loaded().SaveToFile(FilePath());
  ReadWholeFile(FilePath(), &second);
  if (first != second) std::abort();
  return 0;
}
