#include "locks/record_lock_index.h"

#include <algorithm>
#include <boost/container/static_vector.hpp>
#include <functional>

namespace grevik {
namespace {

// The shapes of keys; each comes twice, for any session and by session.
enum Shape : uint32_t {
  kRefs,        // Ref1, Ref2: schema 0
  kRef1,        // Ref1: schemas 1 and 2
  kSchemaRefs,  // from schema 3 on: Schema with Ref1 and Ref2, Ref1, Ref2, or alone
  kSchemaRef1,
  kSchemaRef2,
  kSchema,
};

uint32_t SessionHash(std::string_view session) {
  return static_cast<uint32_t>(std::hash<std::string_view>{}(session));
}

// session_hash counts only in a key by session.
RecordLockIndex::Key MakeKey(Shape shape, bool by_session, uint32_t session_hash, int32_t first,
                             int32_t second = 0, int32_t third = 0) {
  return {shape * 2 + (by_session ? 1u : 0u), first, second, third, by_session ? session_hash : 0u};
}

// The key of the locks of a Schema, by which of Ref1 and Ref2 the search names.
RecordLockIndex::Key SchemaKey(int32_t ref1, int32_t ref2, int32_t schema, bool by_session,
                               uint32_t session_hash) {
  if (ref1 != -1 && ref2 != -1)
    return MakeKey(kSchemaRefs, by_session, session_hash, schema, ref1, ref2);
  if (ref1 != -1) return MakeKey(kSchemaRef1, by_session, session_hash, schema, ref1);
  if (ref2 != -1) return MakeKey(kSchemaRef2, by_session, session_hash, schema, ref2);
  return MakeKey(kSchema, by_session, session_hash, schema);
}

// From this request schema on, a search compares the Schema; below it only Ref1 and Ref2.
constexpr int32_t kSchemaCompared = 3;

// The keys a lock is found by. A lock below kSchemaCompared can match no search that compares
// its Schema, so it is kept under its Schema only to be counted and listed.
boost::container::static_vector<RecordLockIndex::Key, 12> KeysOf(const TLockItem& lock) {
  const uint32_t session = SessionHash(lock.SessionID);
  const bool schema_compared = lock.Schema >= kSchemaCompared;
  boost::container::static_vector<RecordLockIndex::Key, 12> keys;
  for (bool by_session : {false, true}) {
    keys.push_back(MakeKey(kRefs, by_session, session, lock.Ref1, lock.Ref2));
    keys.push_back(MakeKey(kRef1, by_session, session, lock.Ref1));
    if (!schema_compared) continue;
    keys.push_back(MakeKey(kSchemaRefs, by_session, session, lock.Schema, lock.Ref1, lock.Ref2));
    keys.push_back(MakeKey(kSchemaRef1, by_session, session, lock.Schema, lock.Ref1));
    keys.push_back(MakeKey(kSchemaRef2, by_session, session, lock.Schema, lock.Ref2));
    keys.push_back(MakeKey(kSchema, by_session, session, lock.Schema));
  }
  if (!schema_compared) keys.push_back(MakeKey(kSchema, false, session, lock.Schema));
  return keys;
}

const RecordLockIndex::Run& NoRun() {
  static const RecordLockIndex::Run none;
  return none;
}

}  // namespace

void RecordLockIndex::Run::Insert(const Entry& entry) {
  if (many_) {
    // IDs grow, so a new lock usually goes last.
    many_->emplace_hint(many_->end(), entry);
    return;
  }
  if (few_.size() == kFew) {
    many_ = std::make_unique<std::set<Entry>>(few_.begin(), few_.end());
    many_->insert(entry);
    few_.clear();
    few_.shrink_to_fit();
    return;
  }
  if (few_.empty() || few_.back() < entry) {
    few_.push_back(entry);
    return;
  }
  few_.insert(std::lower_bound(few_.begin(), few_.end(), entry), entry);
}

void RecordLockIndex::Run::Erase(int32_t id) {
  if (many_) {
    auto at = many_->find({id, nullptr});
    if (at != many_->end()) many_->erase(at);
    return;
  }
  // Most keys hold one lock.
  if (!few_.empty() && few_.back().id == id) {
    few_.pop_back();
    return;
  }
  auto at = std::lower_bound(few_.begin(), few_.end(), Entry{id, nullptr});
  if (at != few_.end() && at->id == id) few_.erase(at);
}

size_t RecordLockIndex::KeyHash::operator()(const Key& key) const {
  auto pair = [](uint32_t high, int32_t low) {
    return (uint64_t{high} << 32) | static_cast<uint32_t>(low);
  };
  uint64_t hash = pair(key.shape, key.first) * 0x9E3779B97F4A7C15u;
  hash ^= pair(key.session, key.second) * 0xC2B2AE3D27D4EB4Fu;
  hash ^= static_cast<uint64_t>(static_cast<uint32_t>(key.third)) * 0x165667B19E3779F9u;
  return static_cast<size_t>(hash ^ (hash >> 29));
}

void RecordLockIndex::Add(TLockItem& lock) {
  for (const Key& key : KeysOf(lock)) runs_[key].Insert({lock.ID, &lock});
}

void RecordLockIndex::Remove(TLockItem& lock) {
  for (const Key& key : KeysOf(lock)) {
    auto it = runs_.find(key);
    if (it == runs_.end()) continue;
    it->second.Erase(lock.ID);
    if (it->second.size() == 0) runs_.erase(it);
  }
}

const RecordLockIndex::Run* RecordLockIndex::RunOf(const Key& key) const {
  auto it = runs_.find(key);
  return it == runs_.end() ? &NoRun() : &it->second;
}

std::array<const RecordLockIndex::Run*, 2> RecordLockIndex::Matches(
    int32_t ref1, int32_t ref2, int32_t schema, bool by_session, std::string_view session) const {
  const uint32_t hash = by_session ? SessionHash(session) : 0;
  if (schema == 0) {
    // A lock with Ref2 0 covers every Ref2 of its Ref1.
    return {RunOf(MakeKey(kRefs, by_session, hash, ref1, ref2)),
            ref2 == 0 ? &NoRun() : RunOf(MakeKey(kRefs, by_session, hash, ref1, 0))};
  }
  if (schema == 1 || schema == 2) return {RunOf(MakeKey(kRef1, by_session, hash, ref1)), &NoRun()};
  if (schema >= kSchemaCompared)
    return {RunOf(SchemaKey(ref1, ref2, schema, by_session, hash)), &NoRun()};
  return {&NoRun(), &NoRun()};
}

const RecordLockIndex::Run& RecordLockIndex::OfSchema(int32_t schema) const {
  return *RunOf(MakeKey(kSchema, false, 0, schema));
}

int RecordLockIndex::CountOfSchema(int32_t ref1, int32_t ref2, int32_t schema) const {
  if (schema >= kSchemaCompared || (ref1 == -1 && ref2 == -1)) {
    return static_cast<int>(RunOf(SchemaKey(ref1, ref2, schema, false, 0))->size());
  }
  // No command counts a lower schema by references, so its locks are read one by one.
  int count = 0;
  OfSchema(schema).ForEach([&](const Entry& entry) {
    count += (ref1 == -1 || entry.lock->Ref1 == ref1) && (ref2 == -1 || entry.lock->Ref2 == ref2);
    return true;
  });
  return count;
}

}  // namespace grevik
