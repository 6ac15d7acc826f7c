/*
 * Writes a parsed reply or a single record as one JSON object, keeping the order of its fields.
 * PutFields picks the JSON form by the kind of each value and calls itself for nested fields,
 * while PutRecord serves records both inside a reply and alone.
 */
#include "reply_json.h"

#include "http/json_writer.h"

namespace {

using grevik::JsonWriter;
using grevik::ReplyField;
using grevik::ReplyRecord;
using grevik::ReplyValue;

void PutRecord(JsonWriter& json, const ReplyRecord& record) {
  json.BeginObject();
  for (const auto& [key, value] : record) json.Field(key, value);
  json.EndObject();
}

void PutFields(JsonWriter& json, const std::vector<ReplyField>& fields) {
  json.BeginObject();
  for (const ReplyField& field : fields) {
    // Exactly one value must follow each key. A new kind needs its own case below, or its key
    // would stand without a value.
    json.Key(field.key);
    const ReplyValue& value = field.value;
    switch (value.kind) {
      case ReplyValue::Kind::kText:
        json.String(value.text);
        break;
      case ReplyValue::Kind::kList:
        json.BeginArray();
        for (const std::string& item : value.items) json.String(item);
        json.EndArray();
        break;
      case ReplyValue::Kind::kRecords:
        json.BeginArray();
        for (const ReplyRecord& record : value.records) PutRecord(json, record);
        json.EndArray();
        break;
      case ReplyValue::Kind::kFields:
        PutFields(json, value.fields);
        break;
    }
  }
  json.EndObject();
}

}  // namespace

std::string ReplyJson(const std::vector<ReplyField>& reply) {
  JsonWriter json;
  PutFields(json, reply);
  return json.Take();
}

std::string RecordJson(const ReplyRecord& record) {
  JsonWriter json;
  PutRecord(json, record);
  return json.Take();
}
