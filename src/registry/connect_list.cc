#include "registry/connect_list.h"

#include <unordered_map>
#include <vector>

#include "log/log.h"
#include "log/log_file.h"
#include "log/report_exception.h"
#include "protocol/access_lists.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

namespace {

// A line break and the pairs of a record text as KEY=value;<tab>, in one pass: what PairAt
// gives pair by pair (the key upper-cased, the value of the first pair with that key,
// decoded), since a record text starts with "&" and its keys are distinct plain words, so
// the first pair with a key is that pair itself.
std::string FormatRecordLine(std::string_view text) {
  constexpr int kMaxPairs = 100;
  std::string line = "\r\n";
  line.reserve(text.size() + 64);
  size_t at = text.empty() || text[0] != '&' ? text.size() : 1;
  for (int j = 1; j <= kMaxPairs && at < text.size(); ++j) {
    const size_t eq = text.find('=', at + 1);
    if (eq == std::string_view::npos) break;
    size_t end = text.find('&', eq + 1);
    if (end == std::string_view::npos) end = text.size();
    for (char c : text.substr(at, eq - at)) line += c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    line += '=';
    AppendEscapedControlChars(&line, ParamDecode(text.substr(eq + 1, end - eq - 1)));
    line += ";\t";
    at = end + 1;
  }
  return line;
}

// Fills *payload with the connection list of clients.
void BuildPayload(const TClients& clients, std::string* payload) {
  const auto lists = clients.state().access_lists.Read();  // one look for all the records
  ConnectListMemory& memory = clients.connect_list_memory();
  const uint64_t number = ++memory.exports;
  std::vector<const std::string*> ordered;
  ordered.reserve(clients.Count());
  size_t size = 0;
  for (int i = clients.Count() - 1; i >= 0; --i) {
    const TClientItem& client = clients.Item(i);
    std::string text = ClientRecordText(client, *lists);
    ConnectListMemory::RecordLine& record = memory.lines[&client];
    if (record.export_number == 0 || record.text != text) {
      record.line = FormatRecordLine(text);
      record.text = std::move(text);
    }
    record.export_number = number;
    ordered.push_back(&record.line);
    size += record.line.size();
  }
  std::erase_if(memory.lines,
                [number](const auto& entry) { return entry.second.export_number != number; });
  payload->clear();  // keeps the memory
  *payload += SafeFormat(" Clients.Count=%d ", clients.Count());
  payload->reserve(payload->size() + size);
  for (const std::string* line : ordered) *payload += *line;
}

}  // namespace

std::string ConnectListPayload(const TClients& clients) {
  clients.state().registry_lock.AssertHeld();
  std::string payload;
  BuildPayload(clients, &payload);
  return payload;
}

namespace {

// Logs a file error when it differs from the last one, and the first write that works again.
void NoteFileResult(const std::exception* error, std::string& last) {
  const std::string text = error ? error->what() : "";
  if (text == last) return;
  if (error) {
    ReportException("WriteConnectListFile", error);
  } else {
    LogNote("WriteConnectListFile: the file is written again");
  }
  last = text;
}

}  // namespace

void ExportConnectList(const TClients& clients) {
  clients.state().registry_lock.AssertHeld();
  LogTrace(">>>>> START : ExportConnectList");
  struct StopLine {
    ~StopLine() { LogTrace("STOP : ExportConnectList"); }
  } stop;
  ConnectListMemory& texts = clients.connect_list_memory();
  const std::string& payload = texts.payload;
  BuildPayload(clients, &texts.payload);
  if (LogWants(kLogNote)) {
    texts.log_line.clear();
    texts.log_line += "CONNECT_LIST=";
    texts.log_line += payload;
    LogNote(texts.log_line);
  }
  try {
    WriteConnectListFile(payload);
  } catch (const std::exception& e) {
    NoteFileResult(&e, texts.last_file_error);
    return;
  }
  NoteFileResult(nullptr, texts.last_file_error);
}

void WriteConnectListFile(const std::string& payload) {
  std::string name = Trim(ReadIniString("general", "ConnectListFile", "ConnectList.txt"));
  if (name.empty()) return;
  aTLogFile file(name, false);
  file.SetAppend(false);
  file.OpenOutput(name, true, false);
  file.LogBlock(payload);
}

}  // namespace grevik
