/*
 * Opens a client's traffic file at the first write and moves it to the front of a shared list at
 * later ones, so the back of that list is the file to close when the limit is reached.
 * WriteTraffic and PinnedWriter both go through EnsureOpen, then hand the file on by shared
 * pointer. The list holds plain pointers, so a file must leave it through CloseFile before its
 * object dies.
 */
#include "registry/traffic_file.h"

#include <mutex>

#include "platform/files.h"
#include "platform/program_file.h"
#include "protocol/registry_lock.h"
#include "protocol/traffic_writer.h"

namespace grevik {

std::string SafeFileNamePart(std::string_view name) {
  std::string safe(name);
  for (size_t i = 0; i < safe.size(); ++i) {
    const char c = safe[i];
    // Looks at name, not safe, so a dot already replaced still counts as a neighbour: "../x"
    // becomes "___x", while the single dot of "pc.lan" stays.
    const bool dot_run =
        c == '.' && ((i > 0 && name[i - 1] == '.') || (i + 1 < name.size() && name[i + 1] == '.'));
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || dot_run) safe[i] = '_';
  }
  return safe;
}

std::string TrafficFileName(std::string_view comp_name, int32_t id) {
  // The unsigned cast keeps a minus sign out of the digits, and the remainder has at most four of
  // them, so the padding count cannot wrap: 12345 gives "2345", 7 gives "0007".
  std::string digits = std::to_string(static_cast<uint32_t>(id) % 10000);
  digits.insert(0, 4 - digits.size(), '0');
  return std::string("LOGS") + kPathDelimiter + SafeFileNamePart(comp_name) + digits + ".log";
}

std::vector<std::string> OpenTrafficFiles::Names() const {
  std::lock_guard<RegistryMutex> lock(state_.registry_lock);
  std::vector<std::string> names;
  for (const TrafficFile* file : files_) names.push_back(file->open_name());
  return names;
}

TrafficFile::~TrafficFile() {
  CloseFile();
}

void TrafficFile::WriteTraffic(std::string_view lines) {
  if (EnsureOpen()) open_.state_.traffic_files.Append(open_name_, file_, lines);
}

std::function<void(std::string_view)> TrafficFile::PinnedWriter() {
  if (!EnsureOpen()) return [](std::string_view) {};
  // Name and file are captured by value, so the function goes on writing to this file after the
  // record closes it or changes its name. The writer is captured by reference and must outlive the
  // function.
  return [&writer = open_.state_.traffic_files, name = open_name_,
          file = file_](std::string_view lines) { writer.Append(name, file, lines); };
}

bool TrafficFile::EnsureOpen() {
  // The name is built again only after the record's name or ID changed.
  if (file_ && client_.ID == open_id_ && client_.CompName == open_comp_name_) {
    // Splicing moves the list node itself, so open_place_ stays valid.
    open_.files_.splice(open_.files_.begin(), open_.files_, open_place_);
    return true;
  }
  const std::string name = TrafficFileName(client_.CompName, client_.ID);
  // Another ID or computer name can still give the same file name, as IDs 12345 and 22345 do; the
  // file then stays open and only the remembered values change.
  if (file_ && name == open_name_) {
    open_id_ = client_.ID;
    open_comp_name_ = client_.CompName;
    open_.files_.splice(open_.files_.begin(), open_.files_, open_place_);
    return true;
  }
  CloseFile();
  // This file has just left the list, so the one at the back is another record's.
  if (open_.files_.size() >= kMaxOpenTrafficFiles) open_.files_.back()->CloseFile();
  auto file = std::make_shared<AppendFile>();
  // A failure here stores nothing: file_ stays null and the next write tries again.
  if (!CreateFolder("LOGS") || !file->Open(name)) return false;
  file_ = std::move(file);
  open_name_ = name;
  open_id_ = client_.ID;
  open_comp_name_ = client_.CompName;
  open_place_ = open_.files_.insert(open_.files_.begin(), this);
  return true;
}

void TrafficFile::CloseFile() {
  if (!file_) return;
  // The writer keeps the file open until its waiting lines are written.
  file_.reset();
  open_.files_.erase(open_place_);
}

}  // namespace grevik
