// Parameter texts: "&KEY=value&KEY2=value2", the format of every request, reply payload,
// record description and log settings text. Keys compare without ASCII case; the first pair
// with a key counts. Values are escaped with ParamEncode; list items are joined by "|".
// Every function is pure, keeps no state and never throws on bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grevik {

// Escaping.
std::string ParamEncode(std::string_view s);      // / & = # and control characters
std::string ParamEncodeItem(std::string_view s);  // ParamEncode plus "|"
std::string ParamDecode(std::string_view s);
// Text from the network as the log, traffic and connection list files hold it: characters
// below 32 in ParamEncode's form ("#13;"), all others unchanged, so no such text can end a
// line of those files or start one of its own.
std::string EscapeControlChars(std::string_view s);
void AppendEscapedControlChars(std::string* out, std::string_view s);

// Value readers. Date-time values are day counts since 1899-12-30, local time.
std::string GetStr(std::string_view text, std::string_view key, std::string_view def = {});
int32_t GetInt(std::string_view text, std::string_view key, int32_t def);
double GetFloat(std::string_view text, std::string_view key, double def);
bool GetBool(std::string_view text, std::string_view key, bool def);
double GetDate(std::string_view text, std::string_view key, double def);
bool HasKey(std::string_view text, std::string_view key);
// Span [*begin, *end) of the still encoded value of the first pair with the key.
bool LocateValue(std::string_view text, std::string_view key, size_t* begin, size_t* end);
// The n-th pair (from 1): its key upper-cased and the value of the first pair with that key.
bool PairAt(std::string_view text, int n, std::string* key, std::string* value);

// Builders: each returns the new text.
std::string SetStr(std::string_view text, std::string_view key, std::string_view value);
std::string SetInt(std::string_view text, std::string_view key, int64_t value);
std::string SetFloat(std::string_view text, std::string_view key, double value);
std::string SetBool(std::string_view text, std::string_view key, bool value);
std::string SetDateTime(std::string_view text, std::string_view key, double value);
std::string AddIfAbsent(std::string_view text, std::string_view key, std::string_view value);
std::string MergeDefaults(std::string_view text, std::string_view defaults);
// Appends "&key=value" (both encoded) in place without looking for the key: for texts built
// of keys known to be new, where SetStr would give the same text at a copy per pair.
void AppendNewPair(std::string* text, std::string_view key, std::string_view value);

// Lists.
int ListCount(std::string_view list);
std::string ListItem(std::string_view list, int n, std::string_view def = {});
std::string ListAppend(std::string_view list, std::string_view item);
std::string ListAppend(std::string_view list, int64_t item);
std::string AppendToList(std::string_view text, std::string_view key, std::string_view item);
std::string ListItemOf(std::string_view text, std::string_view key, int n,
                       std::string_view def = {});
int32_t ListIntOf(std::string_view text, std::string_view key, int n, int32_t def);

// Replaces each D-delimited name by its value in text ("(?)" when missing); "DD" gives D.
std::string ExpandPlaceholders(std::string_view tmpl, std::string_view text, char delimiter);

// The value forms of the codec, shared with other writers of the same texts.
bool ReadInteger(std::string_view s, int32_t* out);  // decimal, "$"/"x"/"0x" hexadecimal
bool ReadFloat(std::string_view s, double* out);     // "," read as "."
std::string FloatText(double value);                 // shortest, at most 15 digits

}  // namespace grevik
