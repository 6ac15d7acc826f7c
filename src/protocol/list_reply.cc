#include "protocol/list_reply.h"

#include <exception>
#include <memory>
#include <utility>

#include "log/report_exception.h"
#include "protocol/reply.h"
#include "protocol/server_state.h"
#include "support/byte_forms.h"
#include "support/param_text.h"

namespace grevik {
namespace {

// Shorter replies are built at once: building them costs less than handing them over.
constexpr size_t kBuildLaterBytes = 16 * 1024;

// How each byte appears in the reply text: as a byte of an item's text (escaped as a list
// item, then as the STR value) and as a byte of a value in an item (escaped once more first).
const ByteForms& ItemForms() {
  static const ByteForms forms = MakeByteForms([](char byte) {
    return ParamEncode(ParamEncodeItem({&byte, 1}));
  });
  return forms;
}

const ByteForms& ValueForms() {
  static const ByteForms forms = MakeByteForms([](char byte) {
    return ParamEncode(ParamEncodeItem(ParamEncode({&byte, 1})));
  });
  return forms;
}

// The reply text around the STR value: what comes before it and after it.
struct ReplyFrame {
  std::string head;
  std::string tail;
};

// StrReplyText's steps with an empty STR value, which is then cut out: the value's bytes hold
// no "&", so they cannot move the pairs set after it.
ReplyFrame MakeFrame(const Request& request, TDateTime now) {
  std::string text = SetStr(request.text, "STR", {});
  text = SetInt(text, "RID", request.rid);
  text = SetStr(text, "TIME", FormatCompactDateTime(now));
  size_t begin = 0;
  size_t end = 0;
  LocateValue(text, "STR", &begin, &end);
  return {text.substr(0, begin), text.substr(end)};
}

std::string BuildText(const ReplyFrame& frame, std::string_view key, size_t estimate,
                      const ListItems& items) {
  std::string text;
  text.reserve(frame.head.size() + estimate + estimate / 8 + frame.tail.size());
  text += frame.head;
  ListWriter writer(&text, key);
  items(writer);
  text += frame.tail;
  return text;
}

}  // namespace

ListWriter::ListWriter(std::string* out, std::string_view list_key)
    : out_(out), list_key_(list_key) {}

void ListWriter::BeginItem() {
  if (first_) {
    first_ = false;
    *out_ += ParamEncode("&" + std::string(list_key_) + "=");
  } else {
    *out_ += ParamEncode("|");
  }
}

void ListWriter::Str(std::string_view key, std::string_view value) {
  AppendInForms(out_, "&", ItemForms());
  AppendInForms(out_, ParamEncode(key), ItemForms());
  AppendInForms(out_, "=", ItemForms());
  AppendInForms(out_, value, ValueForms());
}

std::string ListReplyText(const Request& request, TDateTime now, std::string_view key, size_t count,
                          size_t estimate, const ListItems& items) {
  if (count == 0) return StrReplyText({}, request, now);
  return BuildText(MakeFrame(request, now), key, estimate, items);
}

void SendListReply(const Request& request, std::string_view key, size_t count, size_t estimate,
                   ListItems items) {
  const TDateTime now = Now();
  Connection& connection = request.connection;
  request.batch.state().registry_lock.AssertHeld();
  TrafficLog& traffic = request.batch.state().traffic;
  const bool logged = traffic.Logs(connection);
  // A line reserved before is still to be filled: this one cannot wait behind it.
  if (count == 0 || estimate < kBuildLaterBytes || !connection.Connected() ||
      (logged && traffic.Waits(connection))) {
    SendReplyText(request, ListReplyText(request, now, key, count, estimate, items));
    return;
  }
  // The traffic line keeps its counter and place now and gets its text once it is built.
  std::shared_ptr<TrafficSlot> slot = logged ? traffic.Reserve(connection, "OUT=") : nullptr;
  try {
    connection.SendSealedLater(
        [frame = MakeFrame(request, now), key = std::string(key), estimate,
         items = std::move(items), slot] {
          std::string text = BuildText(frame, key, estimate, items);
          if (slot) slot->Fill(text);
          return text;
        },
        estimate, request.reply_key, slot != nullptr);
  } catch (const std::exception& e) {
    ReportException("SendReplyToConnection", &e);
  }
  // Counted like every reply; a connection without a traffic file writes no line.
  if (!slot) traffic.Write(connection, "OUT=", {});
}

}  // namespace grevik
