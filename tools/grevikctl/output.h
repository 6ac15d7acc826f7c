// What grevikctl prints: replies and tables on standard output, as aligned tables in the
// terminal's charset or as JSON lines; notes beside them (on standard error under JSON, so that
// standard output stays JSON); errors on standard error. Texts come in as Windows-1251.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/reply_tree.h"
#include "terminal_charset.h"

class Output {
 public:
  Output(bool json, const TerminalCharset& charset) : json_(json), charset_(charset) {}

  bool json() const { return json_; }
  const TerminalCharset& charset() const { return charset_; }

  // Reply n of count to one request.
  void Reply(const std::vector<grevik::ReplyField>& reply, std::size_t n, std::size_t count);
  // A table of records, or one JSON line each.
  void Records(const std::vector<grevik::ReplyRecord>& records);
  void Note(std::string_view cp1251);
  void Error(std::string_view cp1251);
  // A line typed in the terminal's charset, shown again before its replies.
  void Echo(std::string_view typed);

 private:
  bool json_;
  const TerminalCharset& charset_;
};
