// The client's value encoding and field readers: thin members over the
// shared escaping and field-reading functions.
#include "korvane/KorvaneTS3.h"
#include "query/AnswerFields.h"
#include "query/Escaping.h"

namespace korvane {

std::string TKorvaneTS3::Escape(const std::string& value) { return detail::EscapeValue(value); }
std::string TKorvaneTS3::Unescape(const std::string& value) { return detail::UnescapeValue(value); }

// The pair starts with its own blank, so several results can be appended straight after a command
// word. Only the value is escaped; the key goes in exactly as given.
std::string TKorvaneTS3::FormatParam(const std::string& key, const std::string& value) {
  std::string param = " " + key + "=";
  detail::AppendEscaped(param, value);
  return param;
}

std::string TKorvaneTS3::GetStr(const std::string& key, const std::string& line) { return detail::ReadStr(key, line); }
// Reads whatever LastResponseLine() gives at the moment of the call, so fetch the fields of one
// answer before running the next command.
std::string TKorvaneTS3::GetStr(const std::string& key) { return GetStr(key, LastResponseLine()); }
int64_t TKorvaneTS3::GetInt(const std::string& key, const std::string& line) { return detail::ReadInt(key, line); }
// A result of -1 is ambiguous: the key may be absent or the line may hold "key=-1".
int64_t TKorvaneTS3::GetInt(const std::string& key) { return GetInt(key, LastResponseLine()); }
// An absent key gives 0 here but -1 from GetInt, so swapping the two changes what callers see.
int64_t TKorvaneTS3::GetUInt(const std::string& key, const std::string& line) { return detail::ReadUInt(key, line); }
int64_t TKorvaneTS3::GetUInt(const std::string& key) { return GetUInt(key, LastResponseLine()); }
double TKorvaneTS3::GetFloat(const std::string& key, const std::string& line) { return detail::ReadFloat(key, line); }
double TKorvaneTS3::GetFloat(const std::string& key) { return GetFloat(key, LastResponseLine()); }

int64_t TKorvaneTS3::ParseDigits(const std::string& text, int64_t fallback) {
  return detail::ParseDigitsOnly(text, fallback);
}
double TKorvaneTS3::ParseDecimalFraction(const std::string& text) { return detail::ParseDecimal(text); }

}  // namespace korvane
