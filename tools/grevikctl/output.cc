/*
 * Chooses the stream and the form of each kind of text. Tables and messages are converted from
 * Windows-1251 to the terminal's charset on their way out, while JSON lines are printed as
 * ReplyJson and RecordJson built them.
 */
#include "output.h"

#include <iostream>

#include "client/reply_table.h"
#include "reply_json.h"

void Output::Reply(const std::vector<grevik::ReplyField>& reply, std::size_t n, std::size_t count) {
  if (json_) {
    std::cout << ReplyJson(reply) << '\n';
  } else {
    if (count > 1) std::cout << "-- reply " << n << " of " << count << '\n';
    std::cout << charset_.ToTerminal(grevik::FormatReplyTable(reply));
  }
  std::cout.flush();  // whoever types the next line wants to see this reply first
}

void Output::Records(const std::vector<grevik::ReplyRecord>& records) {
  if (json_) {
    for (const grevik::ReplyRecord& record : records) std::cout << RecordJson(record) << '\n';
  } else {
    std::cout << charset_.ToTerminal(grevik::FormatRecordTable(records));
  }
  std::cout.flush();
}

void Output::Note(std::string_view cp1251) {
  (json_ ? std::cerr : std::cout) << charset_.ToTerminal(cp1251) << '\n';
}

void Output::Error(std::string_view cp1251) {
  // Replies still held in the buffer must come out before the error that follows them.
  std::cout.flush();
  std::cerr << "grevikctl: " << charset_.ToTerminal(cp1251) << '\n';
}

void Output::Echo(std::string_view typed) {
  if (!json_) std::cout << "> " << typed << '\n';
}
