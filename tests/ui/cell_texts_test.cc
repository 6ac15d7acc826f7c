/*
 * Checks the cell texts of the client and lock lists and the status bar texts, using records
 * filled by hand. Expected rows list their cells in column order, so a swapped column fails as
 * well.
 */
#include "ui/cell_texts.h"

#include <gtest/gtest.h>

#include "protocol/fake_connection.h"

namespace grevik {
namespace {

// A date that cannot be encoded marks the calling test as failed but does not stop it.
TDateTime At(int year, int month, int day, int hour, int minute, int second) {
  TDateTime value = 0;
  EXPECT_TRUE(EncodeDateTime(year, month, day, hour, minute, second, 0, &value));
  return value;
}

TEST(CellTextsTest, ClientRowShowsEveryColumn) {
  FakeConnection connection;
  connection.peer_ip = "192.168.0.17";
  connection.peer_port = 51234;
  TClientItem client;
  client.ID = 12;
  client.connection = &connection;
  client.CompName = "DESK-\xC0";  // Windows-1251 passes through untouched
  client.Login = "anna";
  client.Project = 3;
  // Modules are numbered from 1 by bit: bits 0 and 2 are set, which gives "1,3".
  client.Module = 0b101;
  // The client list drops seconds without rounding, so 07:05:59 shows as 07:05; the lock list
  // below keeps them.
  client.RegTime = At(2026, 3, 9, 7, 5, 59);
  client.LastTime = At(2026, 12, 31, 23, 59, 1);
  const ClientRowTexts expected = {
      "12",           "DESK-\xC0", "anna", "3", "1,3", "09.03.2026 07:05", "31.12.2026 23:59",
      "192.168.0.17", "51234"};
  EXPECT_EQ(ClientRowCells(client), expected);
}

TEST(CellTextsTest, LockRowLeavesANeverRefreshedUpdateEmpty) {
  TClientItem owner;
  owner.ID = 4;
  TLockItem lock;
  lock.Client = &owner;
  lock.ID = 17;
  lock.Schema = 0;
  lock.Ref1 = 5;
  lock.Ref2 = 7;
  lock.RegDate = At(2026, 1, 2, 3, 4, 5);
  lock.SessionID = "S1";
  // UpdDate has not been set, so its cell, index 6, stays empty instead of showing a date.
  LockRowTexts expected = {"4", "17", "0", "5", "7", "02.01.2026 03:04:05", "", "S1"};
  EXPECT_EQ(LockRowCells(lock), expected);

  lock.UpdDate = At(2026, 1, 2, 13, 0, 9);
  expected[6] = "02.01.2026 13:00:09";
  EXPECT_EQ(LockRowCells(lock), expected);
}

TEST(CellTextsTest, StatusPanels) {
  const TDateTime start = At(2026, 5, 1, 8, 30, 0);
  EXPECT_EQ(StartPanelText(start), "01.05.2026 08:30");
  // Times are counted in days, so 2.5 / 24 is two and a half hours. In the next check, 25 hours
  // lose one full day and show as 01:00.
  EXPECT_EQ(RunningPanelText(start + 2.5 / 24, start), "02:30");
  EXPECT_EQ(RunningPanelText(start + 25.0 / 24, start), "01:00");  // the day part only
  EXPECT_EQ(RunningPanelText(start, start), "00:00");
  EXPECT_EQ(ClientsPanelText(0), "0 clients");
  EXPECT_EQ(ClientsPanelText(1000), "1000 clients");
}

}  // namespace
}  // namespace grevik
