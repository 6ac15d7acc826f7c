/*
 * Files each record lock under twelve keys in one ordered set, six shapes each with and without a
 * session hash, so that a search becomes a range lookup instead of a scan. Update builds the same
 * keys for adding and for removing, Matches and OfSchema pick the shape that fits a search, and
 * RunOf turns a key into its range of entries. A separate count per Schema answers totals without
 * walking a range.
 */
#include "locks/record_lock_index.h"

#include <functional>
#include <limits>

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

RecordLockIndex::Key MakeKey(Shape shape, bool by_session, std::string_view session, int32_t first,
                             int32_t second = 0, int32_t third = 0) {
  // Doubling the shape leaves the low bit to tell the two variants apart: kRef1 gives 2 for any
  // session and 3 by session. A session that hashes to 0 therefore never mixes with the
  // any-session entries.
  return {shape * 2 + (by_session ? 1u : 0u), first, second, third,
          by_session ? SessionHash(session) : 0u};
}

// The key of the locks of a Schema, by which of Ref1 and Ref2 the search names.
RecordLockIndex::Key SchemaKey(int32_t ref1, int32_t ref2, int32_t schema, bool by_session,
                               std::string_view session) {
  if (ref1 != -1 && ref2 != -1)
    return MakeKey(kSchemaRefs, by_session, session, schema, ref1, ref2);
  // Example: schema 3, ref1 5 and ref2 -1 give the kSchemaRef1 key (3, 5), whose entries hold
  // locks with whatever Ref2.
  if (ref1 != -1) return MakeKey(kSchemaRef1, by_session, session, schema, ref1);
  if (ref2 != -1) return MakeKey(kSchemaRef2, by_session, session, schema, ref2);
  return MakeKey(kSchema, by_session, session, schema);
}

}  // namespace

void RecordLockIndex::Add(TLockItem& lock) {
  Update(lock, true);
}

void RecordLockIndex::Remove(TLockItem& lock) {
  Update(lock, false);
}

void RecordLockIndex::Update(TLockItem& lock, bool add) {
  const std::string_view session = lock.SessionID;
  for (bool by_session : {false, true}) {
    const Key keys[] = {
        MakeKey(kRefs, by_session, session, lock.Ref1, lock.Ref2),
        MakeKey(kRef1, by_session, session, lock.Ref1),
        MakeKey(kSchemaRefs, by_session, session, lock.Schema, lock.Ref1, lock.Ref2),
        MakeKey(kSchemaRef1, by_session, session, lock.Schema, lock.Ref1),
        MakeKey(kSchemaRef2, by_session, session, lock.Schema, lock.Ref2),
        MakeKey(kSchema, by_session, session, lock.Schema),
    };
    for (const Key& key : keys) {
      if (add) {
        entries_.insert({key, lock.ID, &lock});
      } else {
        // Entries compare by key and ID alone, so the null lock pointer still finds the stored
        // entry.
        entries_.erase({key, lock.ID, nullptr});
      }
    }
  }
  // A new Schema starts at 0 here, and its count is erased with its last lock, so the map holds
  // only Schemas in use.
  int& schema_count = schema_counts_[lock.Schema];
  schema_count += add ? 1 : -1;
  if (schema_count == 0) schema_counts_.erase(lock.Schema);
}

RecordLockIndex::Run RecordLockIndex::RunOf(const Key& key) const {
  // The extreme IDs bracket every entry of the key; the range is empty when no lock has it.
  return {entries_.lower_bound({key, std::numeric_limits<int32_t>::min(), nullptr}),
          entries_.upper_bound({key, std::numeric_limits<int32_t>::max(), nullptr})};
}

std::array<RecordLockIndex::Run, 2> RecordLockIndex::Matches(int32_t ref1, int32_t ref2,
                                                             int32_t schema, bool by_session,
                                                             std::string_view session) const {
  const Run none{entries_.end(), entries_.end()};
  // A ref2 of 7 looks up (ref1, 7) and (ref1, 0). With ref2 0 both would be the same run, so the
  // second stays empty and no lock is met twice.
  if (schema == 0) {
    // A lock with Ref2 0 covers every Ref2 of its Ref1.
    return {RunOf(MakeKey(kRefs, by_session, session, ref1, ref2)),
            ref2 == 0 ? none : RunOf(MakeKey(kRefs, by_session, session, ref1, 0))};
  }
  if (schema == 1 || schema == 2) return {RunOf(MakeKey(kRef1, by_session, session, ref1)), none};
  if (schema >= 3) return {RunOf(SchemaKey(ref1, ref2, schema, by_session, session)), none};
  return {none, none};
}

RecordLockIndex::Run RecordLockIndex::OfSchema(int32_t ref1, int32_t ref2, int32_t schema) const {
  return RunOf(SchemaKey(ref1, ref2, schema, false, {}));
}

int RecordLockIndex::CountOfSchema(int32_t schema) const {
  auto it = schema_counts_.find(schema);
  return it == schema_counts_.end() ? 0 : it->second;
}

}  // namespace grevik
