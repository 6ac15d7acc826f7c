/*
 * Turns client records, lock records and moments into display strings without touching a widget.
 * Cells are filled by position, so the order of the expressions must stay that of the window's
 * column tables. Dates go through one formatter, which adds seconds for lock rows but not for
 * client rows.
 */
#include "ui/cell_texts.h"

#include "registry/client_text.h"
#include "support/date_time.h"

namespace grevik {

namespace {

// "hh:nn" of the value's time of day, seconds appended on request.
std::string TimeOfDayText(TDateTime value, bool with_seconds) {
  int year, month, day, hour, minute, second, millisecond;
  // Smaller units are cut, not rounded: 10:05:59 without seconds gives "10:05".
  DecodeDateTime(value, &year, &month, &day, &hour, &minute, &second, &millisecond);
  std::string text;
  AppendZeroPadded(text, hour, 2);
  text += ':';
  AppendZeroPadded(text, minute, 2);
  if (with_seconds) {
    text += ':';
    AppendZeroPadded(text, second, 2);
  }
  return text;
}

}  // namespace

std::string ListDateTimeText(TDateTime value, bool with_seconds) {
  return FormatShortDate(value) + ' ' + TimeOfDayText(value, with_seconds);
}

ClientRowTexts ClientRowCells(const TClientItem& client) {
  // The array has a fixed size, and a value left out would leave the last cell empty without a
  // compile error. A client without a connection shows port 0.
  return {std::to_string(client.ID),
          client.CompName,
          client.Login,
          std::to_string(client.Project),
          ModuleListText(client.Module),
          ListDateTimeText(client.RegTime, false),
          ListDateTimeText(client.LastTime, false),
          ClientPeerIP(client),
          std::to_string(client.connection ? client.connection->PeerPort() : 0)};
}

LockRowTexts LockRowCells(const TLockItem& lock) {
  // A lock without a client shows 0 as its connection. An UpdDate of 0 stands for no update and
  // gives an empty cell instead of a formatted zero date.
  return {std::to_string(lock.Client ? lock.Client->ID : 0),
          std::to_string(lock.ID),
          std::to_string(lock.Schema),
          std::to_string(lock.Ref1),
          std::to_string(lock.Ref2),
          ListDateTimeText(lock.RegDate, true),
          lock.UpdDate == 0 ? std::string() : ListDateTimeText(lock.UpdDate, true),
          lock.SessionID.str()};
}

std::string StartPanelText(TDateTime start) {
  return ListDateTimeText(start, false);
}

std::string RunningPanelText(TDateTime now, TDateTime start) {
  // The difference counts in days and only its fraction shows: 1.25 days gives "06:00", not
  // "30:00".
  return TimeOfDayText(now - start, false);
}

std::string ClientsPanelText(int count) {
  return std::to_string(count) + " clients";
}

}  // namespace grevik
