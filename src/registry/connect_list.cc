#include "registry/connect_list.h"

#include "log/log.h"
#include "log/log_file.h"
#include "log/report_exception.h"
#include "registry/access_list.h"
#include "registry/client_text.h"
#include "registry/clients.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {

std::string ConnectListPayload(const TClients& clients) {
  constexpr int kMaxPairs = 100;
  const auto lists = ReadAccessLists();  // one look at the settings for all the records
  std::string payload = SafeFormat(" Clients.Count=%d ", clients.Count());
  std::string key;
  std::string value;
  for (int i = clients.Count() - 1; i >= 0; --i) {
    const std::string text = ClientRecordText(clients.Item(i), *lists);
    payload += "\r\n";
    for (int j = 1; j <= kMaxPairs && PairAt(text, j, &key, &value); ++j) {
      payload += key;
      payload += '=';
      AppendEscapedControlChars(&payload, value);
      payload += ";\t";
    }
  }
  return payload;
}

namespace {

// The error of the last file write, empty after a write that worked; guarded by RegistryLock.
std::string& LastFileError() {
  static auto* error = new std::string;
  return *error;
}

// Logs a file error when it differs from the last one, and the first write that works again.
void NoteFileResult(const std::exception* error) {
  std::string& last = LastFileError();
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
  LogTrace(">>>>> START : ExportConnectList");
  struct StopLine {
    ~StopLine() { LogTrace("STOP : ExportConnectList"); }
  } stop;
  const std::string payload = ConnectListPayload(clients);
  if (LogWants(kLogNote)) LogNote(SafeFormat("CONNECT_LIST=%s", payload));
  try {
    WriteConnectListFile(payload);
  } catch (const std::exception& e) {
    NoteFileResult(&e);
    return;
  }
  NoteFileResult(nullptr);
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
