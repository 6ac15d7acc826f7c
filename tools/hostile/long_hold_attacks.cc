// Attacks h1, h2 and h3: 100,000 held locks, and workstations that pipeline the searches and
// lists over them; how the well-behaved workstation and the console fare meanwhile.
#include <memory>
#include <vector>

#include "hostile.h"

namespace grevik::hostile {
namespace {

constexpr int kHeldLocks = 100000;
constexpr int kHammers = 4;
constexpr auto kPatience = std::chrono::seconds(120);

// A registered workstation holding kHeldLocks locks, the line of lock n taking each; the
// lines go in batches as fast as the server answers.
std::shared_ptr<Pipeline> HoldLocks(int port, std::string (*line)(int n)) {
  auto holder = std::make_shared<Pipeline>(port, "HOLDER");
  std::string batch;
  for (int n = 1; n <= kHeldLocks; ++n) {
    batch += line(n);
    if (n % 1000 != 0) continue;
    holder->Write(batch);
    batch.clear();
    holder->WaitReplies(n - 2000, kPatience);
  }
  holder->WaitReplies(kHeldLocks + 1, kPatience);
  return holder;
}

std::string IntervalLock(int n) {
  return "LOCK2 &Int1=1&Int2=1&Schema=1&Date1=" + std::to_string(2 * n) +
         "&Date2=" + std::to_string(2 * n + 1) + PlainStamp() + "\n";
}

std::string RecordLock(int n) {
  return "LOCK &Schema=3&REF1=" + std::to_string(n) + "&REF2=" + std::to_string(n) +
         "&SessionID=s" + PlainStamp() + "\n";
}

// kHammers workstations that send line(n) over and over, each keeping about 200 requests
// (replies_each lines of reply each) under way, until the deadline.
void Hammer(ServerProcess& server, int seconds, std::string (*line)(int n), int replies_each) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int t = 0; t < kHammers; ++t) {
    threads.emplace_back([&server, end, line, replies_each, t] {
      Pipeline pipeline(server.port(), "HAMMER" + std::to_string(t));
      int64_t expected = 1;
      for (int n = t; Clock::now() < end; n += 100 * kHammers) {
        std::string batch;
        for (int k = 0; k < 100; ++k) batch += line(n + k * kHammers);
        if (!pipeline.Write(batch)) return;
        expected += 100 * replies_each;
        if (!pipeline.WaitReplies(expected - 100 * replies_each, kPatience)) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// A scenario whose attack runs while a workstation holds kHeldLocks locks; the holder leaves
// at the end of the attack.
Scenario WithHeldLocks(std::string name, std::string title, std::string (*hold)(int n),
                       std::function<void(ServerProcess&)> attack) {
  auto holder = std::make_shared<std::shared_ptr<Pipeline>>();
  auto status = std::make_shared<std::string>();
  Scenario s;
  s.name = std::move(name);
  s.title = std::move(title);
  s.set_up = [holder, hold](ServerProcess& server) { *holder = HoldLocks(server.port(), hold); };
  s.attack = [holder, status, attack = std::move(attack)](ServerProcess& server) {
    StatusWatch watch(server.http_port());
    attack(server);
    *status = watch.Stop();
    holder->reset();
  };
  s.check = [status](ServerProcess&) { return "/api/status " + *status + " ms"; };
  return s;
}

// A scenario in which kHammers workstations pipeline line(n) while kHeldLocks locks are held.
Scenario PipelinedOverHeldLocks(const Options& options, std::string name, std::string title,
                                std::string (*hold)(int n), std::string (*line)(int n),
                                int replies_each) {
  return WithHeldLocks(std::move(name), std::move(title), hold,
                       [seconds = options.seconds, line, replies_each](ServerProcess& server) {
                         Hammer(server, seconds, line, replies_each);
                       });
}

// Attack h1: UPDLOCK2 pipelined over an object with 100,000 interval locks, each moving a lock
// within its own interval (granted: every other lock of the object is tested).
std::string MoveWithin(int n) {
  const int id = 1 + n % kHeldLocks;
  return "UPDLOCK2 &ItemID=" + std::to_string(id) + "&Date1=" + std::to_string(2 * id) +
         ".25&Date2=" + std::to_string(2 * id) + ".75" + PlainStamp() + "\n";
}

// Attack h2: the schema-3 LOCK that names any record under a session of its own, pipelined
// over 100,000 schema-3 record locks (refused at maxcount: two reply lines).
std::string LockAnyRecord(int) {
  return "LOCK &Schema=3&REF1=-1&REF2=-1&CanUpdate=1&SessionID=zz&maxcount=1" + PlainStamp() + "\n";
}

// Attack h3: two workstations that ask for the list of 100,000 interval locks over and over,
// reading each answer before the next question.
Scenario LongLists(const Options& options) {
  return WithHeldLocks("h3", "h3: 100,000 LOCK2, 2 conns LOCK2_LIST in turn", IntervalLock,
                       [seconds = options.seconds](ServerProcess& server) {
                         const auto end = Clock::now() + std::chrono::seconds(seconds);
                         std::vector<std::thread> threads;
                         for (int t = 0; t < 2; ++t) {
                           threads.emplace_back([&server, end, t] {
                             Pipeline pipeline(server.port(), "LISTER" + std::to_string(t));
                             for (int64_t n = 2; Clock::now() < end; ++n) {
                               if (!pipeline.Write("LOCK2_LIST &SCHEMA=1" + PlainStamp() + "\n") ||
                                   !pipeline.WaitReplies(n, kPatience)) {
                                 return;
                               }
                             }
                           });
                         }
                         for (std::thread& thread : threads) thread.join();
                       });
}

}  // namespace

std::vector<Scenario> LongHoldAttacks(const Options& options) {
  return {PipelinedOverHeldLocks(options, "h1",
                                 "h1: 100,000 LOCK2 on one object, 4 conns pipeline UPDLOCK2",
                                 IntervalLock, MoveWithin, 1),
          PipelinedOverHeldLocks(
              options, "h2", "h2: 100,000 schema-3 LOCKs, 4 conns pipeline LOCK REF1=-1 REF2=-1",
              RecordLock, LockAnyRecord, 2),
          LongLists(options)};
}

}  // namespace grevik::hostile
