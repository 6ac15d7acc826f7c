/*
 * Compares the texts that describe a lock, key by key and in order. The fixture fills the shared
 * fields of a record lock and an interval lock alike, so one expected beginning serves both, and
 * the tests append what each text adds. NOW is cut out before comparing and checked separately.
 */
#include "locks/lock_text.h"

#include <gtest/gtest.h>

#include "locks/lock_env.h"
#include "support/param_text.h"

namespace grevik {
namespace {

class LockTextTest : public ::testing::Test {
 protected:
  LockTextTest() {
    owner_.ID = 7;
    // The & here and the = in SessionID are separators of the text format, so the expected text
    // shows them escaped as /A and /E.
    owner_.CompName = "PC&1";
    owner_.Login = "anna";
    for (TLockBaseItem* lock :
         {static_cast<TLockBaseItem*>(&record_), static_cast<TLockBaseItem*>(&interval_)}) {
      lock->Client = &owner_;
      EncodeDateTime(2024, 3, 5, 14, 7, 9, 0, &lock->RegDate);
      lock->Schema = 3;
      lock->UpdCounter = 123456789;
      // UpdDate is left at 0, which the text shows as 18991230000000, the zero point of TDateTime.
      lock->LifeTime = kEndlessLifeTime;
      lock->AutoDelete = true;
      lock->SessionID = "s=1";
    }
    record_.Ref1 = 5;
    record_.Ref2 = 7;
    interval_.Int1 = 10;
    interval_.Int2 = 0;
  }

  TClientItem owner_;
  TLockItem record_;
  TLock2Item interval_;
};

constexpr char kBase[] =
    "&COMPNAME=PC/A1&LOGIN=anna&REGDATE=20240305140709&UPDDATE=18991230000000&Schema=3"
    "&UPDDATE64=123456789&LifeTime=4294967295&AutoDelete=1&SessionID=s/E1";

TEST_F(LockTextTest, TextsCarryTheirKeysInOrder) {
  EXPECT_EQ(WithoutNow(LockText(record_)), kBase);
  EXPECT_EQ(WithoutNow(RecordLockText(record_)),
            std::string(kBase) + "&GROUPSCHEDULE=5&ROOMSSCHEDULE=7&REF1=5&REF2=7&CLIENTID=7");
  EXPECT_EQ(WithoutNow(IntervalLockListText(interval_)),
            std::string(kBase) + "&GROUPSCHEDULE=10&ROOMSSCHEDULE=0&REF1=10&REF2=0&CLIENTID=7");
  // NOW follows UPDDATE and is a current time stamp.
  const std::string text = LockText(record_);
  EXPECT_NE(text.find("&UPDDATE=18991230000000&NOW="), std::string::npos);
  // A TDateTime counts days: 45000 falls in March 2023. A missing NOW would give the default 0 and
  // fail.
  EXPECT_GT(GetDate(text, "NOW", 0), 45000);
}

TEST_F(LockTextTest, NewLockShowsZeroTimesAndCounters) {
  // With no client attached, the names come out empty and CLIENTID as 0.
  const TLockItem fresh;
  EXPECT_EQ(WithoutNow(RecordLockText(fresh)),
            "&COMPNAME=&LOGIN=&REGDATE=18991230000000&UPDDATE=18991230000000&Schema=0"
            "&UPDDATE64=0&LifeTime=0&AutoDelete=0&SessionID=&GROUPSCHEDULE=0&ROOMSSCHEDULE=0"
            "&REF1=0&REF2=0&CLIENTID=0");
}

}  // namespace
}  // namespace grevik
