#include "log/log_retention.h"

#include <algorithm>
#include <cctype>

#include "log/log.h"
#include "log/log_file.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/folder_list.h"
#include "platform/program_file.h"
#include "support/safe_format.h"
#include "support/settings.h"

namespace grevik {
namespace {

constexpr long long kNsPerDay = 86'400'000'000'000LL;
constexpr long long kRecentNs = 120'000'000'000LL;
// As long long it makes keep_mb * kBytesPerMB a 64-bit product; in int, 2048 MB would already
// overflow.
constexpr long long kBytesPerMB = 1 << 20;

// Past this many days no file is old enough, and the arithmetic stays within 64 bits.
constexpr int kMaxKeepDays = 100'000;

struct LogFile {
  std::string path;
  FolderEntry entry;
  std::string month_folder;  // the month folder it lies in; empty for others
  bool removable = false;
};

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "[yyyy-mm].log", or "[yyyy-mm]<n>.log.log" where the first name could not be made.
bool IsMonthFolder(std::string_view name) {
  // The length test comes first because the fixed positions need nine characters: in [2024-05].log
  // the marks stand at 0, 5 and 8.
  if (name.size() < 9 || name[0] != '[' || name[5] != '-' || name[8] != ']') return false;
  if (!AllDigits(name.substr(1, 4)) || !AllDigits(name.substr(6, 2))) return false;
  std::string_view rest = name.substr(9);
  if (rest == ".log") return true;
  if (!rest.ends_with(".log.log")) return false;
  // Eight is the length of .log.log: [2024-05]3.log.log leaves 3, while [2024-05].log.log leaves
  // nothing and is refused.
  rest.remove_suffix(8);
  return !rest.empty() && AllDigits(rest);
}

// The period files of a log: name'<date>.ext (also with "'(n)" for another name); inside a
// month folder also the bare name.
bool IsPeriodFile(std::string_view file, std::string_view log_file, bool in_month_folder) {
  if (in_month_folder && file == log_file) return true;
  const size_t dot = log_file.rfind('.');
  const std::string_view stem = log_file.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : log_file.substr(dot);
  // The strict size test guarantees a character after the stem and keeps stem and extension from
  // overlapping. For orvo.log, orvo'2024-05-01.log passes, orvo2.log fails at the quote, and
  // orvo.log itself is too short.
  return file.size() > stem.size() + extension.size() && file.starts_with(stem) &&
         file[stem.size()] == '\'' && file.ends_with(extension);
}

std::string InFolder(const std::string& folder, const std::string& name) {
  const bool ended = !folder.empty() && IsPathDelimiter(folder.back());
  return ended ? folder + name : folder + kPathDelimiter + name;
}

void Collect(const std::string& folder, const FolderEntry& entry, bool in_month_folder,
             std::vector<LogFile>* out) {
  out->push_back(LogFile{InFolder(folder, entry.name), entry, in_month_folder ? folder : ""});
}

void CollectPeriodFiles(const std::string& log_name, std::vector<LogFile>* files) {
  const std::string folder = LogFolderOf(log_name);
  const size_t delimiter = LastPathDelimiter(log_name);
  const std::string log_file =
      delimiter == std::string::npos ? log_name : log_name.substr(delimiter + 1);
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, &entries)) return;
  std::vector<FolderEntry> inside;
  for (const FolderEntry& entry : entries) {
    if (!entry.folder) {
      if (IsPeriodFile(entry.name, log_file, false)) Collect(folder, entry, false, files);
      continue;
    }
    if (!IsMonthFolder(entry.name)) continue;
    const std::string month = InFolder(folder, entry.name);
    if (!ListFolder(month, &inside)) continue;
    for (const FolderEntry& file : inside) {
      if (!file.folder && IsPeriodFile(file.name, log_file, true)) {
        Collect(month, file, true, files);
      }
    }
  }
}

void CollectTrafficFiles(const std::string& folder, std::vector<LogFile>* files) {
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, &entries)) return;
  for (const FolderEntry& entry : entries) {
    if (!entry.folder && entry.name.ends_with(".log")) Collect(folder, entry, false, files);
  }
}

void MarkRemovable(const std::vector<std::string>& in_use, long long now_ns,
                   std::vector<LogFile>* files) {
  std::vector<FileChangeStamp> used;
  for (const std::string& path : in_use) {
    FileChangeStamp stamp;
    if (ReadFileChangeStamp(path, &stamp)) used.push_back(stamp);
  }
  for (LogFile& file : *files) {
    // A file is matched by inode and device, not by path, so one in use is recognised however its
    // path is spelled.
    const bool is_used = std::any_of(used.begin(), used.end(), [&](const FileChangeStamp& s) {
      return s.inode == file.entry.inode && s.device == file.entry.device;
    });
    // A modification time in the future also fails this test, so such a file stays.
    file.removable = !is_used && file.entry.mtime_ns < now_ns - kRecentNs;
  }
}

bool Remove(const LogFile& file, const std::string& reason) {
  std::string error;
  if (!RemoveFile(file.path, &error)) {
    LogError(SafeFormat("Log file not removed: %s (%s)", file.path, error));
    return false;
  }
  LogNote(SafeFormat("Log file removed (%s): %s", reason, file.path));
  return true;
}

}  // namespace

LogRetention ReadLogRetention() {
  LogRetention rules;
  rules.keep_days = ReadIniInteger("LOG", "KeepDays", 0);
  rules.keep_mb = ReadIniInteger("LOG", "KeepMB", 0);
  return rules;
}

int TidyLogFiles(const LogFileSet& set, LogRetention rules, long long now_ns) {
  if (rules.Off()) return 0;
  std::vector<LogFile> files;
  if (!set.log_name.empty()) CollectPeriodFiles(set.log_name, &files);
  if (!set.traffic_folder.empty()) CollectTrafficFiles(set.traffic_folder, &files);
  MarkRemovable(set.in_use, now_ns, &files);
  // Oldest first, so that the size bound takes them in that order.
  std::sort(files.begin(), files.end(),
            [](const LogFile& a, const LogFile& b) { return a.entry.mtime_ns < b.entry.mtime_ns; });
  long long total = 0;
  // Files that may not go count too, so a large file in use can push removable ones out.
  for (const LogFile& file : files) total += file.entry.size;
  // With KeepDays=0 this is now_ns itself, which is why too_old tests keep_days as well.
  const long long oldest_kept = now_ns - std::min(rules.keep_days, kMaxKeepDays) * kNsPerDay;
  std::vector<std::string> emptied;
  int removed = 0;
  const std::string days_reason = SafeFormat("older than KeepDays=%d", rules.keep_days);
  const std::string size_reason = SafeFormat("over KeepMB=%d", rules.keep_mb);
  for (const LogFile& file : files) {
    if (!file.removable) continue;
    const bool too_old = rules.keep_days > 0 && file.entry.mtime_ns < oldest_kept;
    // The total shrinks as files go, so the size bound stops by itself: with KeepMB=10 and three 4
    // MB files, 12 MB is over, the oldest goes, and 8 MB is not.
    const bool too_much = rules.keep_mb > 0 && total > rules.keep_mb * kBytesPerMB;
    if (!too_old && !too_much) continue;
    // A failed removal leaves the total as it was, so under the size bound the next oldest file
    // goes instead.
    if (!Remove(file, too_old ? days_reason : size_reason)) continue;
    total -= file.entry.size;
    ++removed;
    if (!file.month_folder.empty()) emptied.push_back(file.month_folder);
  }
  // A month folder goes with its last file; one that still holds files stays, as rmdir refuses.
  std::sort(emptied.begin(), emptied.end());
  // unique drops only neighbouring equals, hence the sort; a month that lost three files is then
  // tried once.
  emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
  for (const std::string& folder : emptied) RemoveEmptyFolder(folder);
  return removed;
}

}  // namespace grevik
