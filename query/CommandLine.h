// Composition of one command line: the command word, then " key=value"
// parameters with escaped values, " -switch" options and, for list forms, one
// "|"-joined group of entries. Every command method builds its line here, and
// this is the one place that refuses what a caller could use to smuggle a
// second command into a line (see CallerCommand and CallerPairs).
//
//   CommandLine("banadd").Optional("ip", ip).Add("time", time).Add("banreason", reason)
//   CommandLine("clientlist").Switch("uid", uid, ClientListPart::Uid)   // also tells the reader
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane/KorvaneTS3Errors.h"
#include "query/Escaping.h"
#include "errors/Messages.h"
#include "query/Utf8Decoding.h"

namespace korvane::detail {

// Integers travel as decimal text; characters are text and booleans "1"/"0".
template <class T>
concept WireNumber = std::integral<T> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                     !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

class CommandLine {
 public:
  // A command word of the library, optionally followed by fixed parameters.
  explicit CommandLine(std::string_view command) {
    // Room for a command with a few parameters: the line grows without
    // moving in most cases.
    text_.reserve(std::max<size_t>(kTypicalLength, command.size()));
    text_ = command;
  }

  // A command text that came from a caller: used as it is, but refused when
  // it holds a line end, which would end the line and start another command.
  static CommandLine CallerCommand(std::string_view command) {
    RefuseLineEnds(command, MessageId::RefusedCommandText);
    return CommandLine(command);
  }

  // ---- parameters --------------------------------------------------------

  // " key=escaped text"
  CommandLine& Add(std::string_view key, std::string_view text) {
    AppendKey(key);
    AppendEscaped(text_, text);
    return *this;
  }
  CommandLine& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  CommandLine& Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
  // " key=decimal"; a boolean travels as "1" or "0".
  template <WireNumber Number>
  CommandLine& Add(std::string_view key, Number number) {
    AppendKey(key);
    AppendNumber(text_, number);
    return *this;
  }
  // " key=c": one character travels as its text (escaped), never as its code.
  CommandLine& Add(std::string_view key, char character) { return Add(key, std::string_view(&character, 1)); }
  // The same for any Unicode character, sent as UTF-8. Refused: code 0, a
  // surrogate half and anything beyond U+10FFFF.
  CommandLine& Add(std::string_view key, char32_t character) {
    if (character == 0 || (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) {
      char hex[12] = "U+";
      auto end = std::to_chars(hex + 2, hex + sizeof hex, static_cast<uint32_t>(character), 16).ptr;
      throw TUsageError(FormatMessage(MessageId::RefusedCharacter, {std::string(hex, end)}));
    }
    std::string text;
    AppendUtf8(text, character);
    return Add(key, text);
  }

  // A pair sent only when the condition holds.
  template <class Value>
  CommandLine& AddIf(bool condition, std::string_view key, const Value& value) {
    return condition ? Add(key, value) : *this;
  }
  // A filter: sent only when the number is 0 or more (negative: no filter).
  template <WireNumber Number>
  CommandLine& Filter(std::string_view key, Number number) {
    return AddIf(number >= 0, key, number);
  }
  // An optional text parameter: left out entirely when the text is empty.
  CommandLine& Optional(std::string_view key, std::string_view text) { return AddIf(!text.empty(), key, text); }

  // " key=value" for each key a caller gave and the value at its index.
  // Refused before anything is composed: fewer values than keys, and a key
  // that is empty or holds a blank, "=", "|" or a control character (such a
  // key would change what the line means; values are escaped, keys are not).
  CommandLine& CallerPairs(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
    if (values.size() < keys.size()) {
      throw TUsageError(FormatMessage(MessageId::ListTooShort,
                                      {std::string("values"), static_cast<int64_t>(values.size()),
                                       static_cast<int64_t>(keys.size())}));
    }
    for (const std::string& key : keys) RefuseCallerKey(key);
    for (size_t i = 0; i < keys.size(); ++i) Add(keys[i], values[i]);
    return *this;
  }

  // ---- switches and the answer parts they ask for -------------------------

  // " -word" when on. Parts names the parts of the answer record that the
  // switch makes the server send, so that the reader fills exactly those.
  CommandLine& Switch(std::string_view word, bool on, unsigned parts = 0) {
    if (on) {
      text_ += " -";
      text_ += word;
    }
    return Enable(parts, on);
  }
  // Parts of the answer the server sends when the condition holds, without a
  // switch of their own (the long form of a list, say).
  CommandLine& Enable(unsigned parts, bool condition = true) {
    if (parts != 0) partsChosen_ = true;
    if (condition) parts_ |= parts;
    return *this;
  }
  // The record parts to read: every part unless a switch or Enable chose.
  unsigned Parts() const { return partsChosen_ ? parts_ : ~0u; }

  // ---- groups ---------------------------------------------------------------

  // One blank, then an entry per index of the first list: "key1=v key2=w",
  // entries joined by "|". keys names each list's key, in order. The other
  // lists must be at least as long as the first; their extra elements are
  // not sent. An empty first list leaves just the blank.
  template <class First, class... Rest>
  CommandLine& Entries(std::initializer_list<std::string_view> keys, const First& first, const Rest&... rest) {
    RefuseShorterLists(keys, first, rest...);
    text_ += ' ';
    for (size_t i = 0; i < first.size(); ++i) {
      if (i > 0) text_ += '|';
      auto key = keys.begin();
      AppendPair<First>(*key++, first[i]);
      ((text_ += ' ', AppendPair<Rest>(*key++, rest[i])), ...);
    }
    return *this;
  }

  // One blank, then "key=value" for each value, separated by blanks: one
  // entry that repeats a key (" name=a name=b").
  template <class List>
  CommandLine& Repeated(std::string_view key, const List& values) {
    text_ += ' ';
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) text_ += ' ';
      AppendPair<List>(key, values[i]);
    }
    return *this;
  }

  // One blank, then text exactly as given (a server snapshot, which the
  // server escaped itself). Refused when it holds a line end.
  CommandLine& Verbatim(std::string_view text) {
    RefuseLineEnds(text, MessageId::RefusedVerbatimText);
    text_ += ' ';
    text_ += text;
    return *this;
  }

  const std::string& Text() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
  static void RefuseLineEnds(std::string_view text, MessageId message) {
    if (text.find_first_of("\n\r") != std::string_view::npos) throw TUsageError(FormatMessage(message));
  }

  static void RefuseCallerKey(std::string_view key) {
    bool refused = key.empty();
    for (unsigned char c : key) refused = refused || c <= ' ' || c == '=' || c == '|' || c == 0x7F;
    if (refused) throw TUsageError(FormatMessage(MessageId::RefusedKey, {Printable(key)}));
  }

  // The key as a message can show it: control characters as \xHH.
  static std::string Printable(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    for (unsigned char c : key) {
      if (c < ' ' || c == 0x7F) {
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 15];
      } else {
        shown += static_cast<char>(c);
      }
    }
    return shown;
  }

  template <class First, class... Rest>
  static void RefuseShorterLists(std::initializer_list<std::string_view> keys, const First& first,
                                 const Rest&... rest) {
    static_assert(sizeof...(Rest) < 8, "one key per list");
    if (keys.size() != 1 + sizeof...(Rest)) throw TUsageError(FormatMessage(MessageId::KeysAndLists));
    auto key = keys.begin() + 1;
    // Unused when there is one list only.
    [[maybe_unused]] auto check = [&](size_t size) {
      if (size < first.size()) {
        throw TUsageError(FormatMessage(MessageId::ListTooShort, {std::string(*key), static_cast<int64_t>(size),
                                                                  static_cast<int64_t>(first.size())}));
      }
      ++key;
    };
    (check(rest.size()), ...);
  }

  void AppendKey(std::string_view key) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
  }

  // const_reference is a plain bool for std::vector<bool>.
  template <class List>
  void AppendPair(std::string_view key, typename List::const_reference value) {
    using Value = typename List::value_type;
    text_ += key;
    text_ += '=';
    if constexpr (WireNumber<Value>) {
      AppendNumber(text_, value);
    } else {
      AppendEscaped(text_, value);
    }
  }

  template <class Number>
  static void AppendNumber(std::string& out, Number number) {
    if constexpr (std::is_same_v<Number, bool>) {
      out += number ? '1' : '0';
    } else {
      char digits[24];
      auto result = std::to_chars(digits, digits + sizeof digits, number);
      out.append(digits, result.ptr);
    }
  }

  static constexpr size_t kTypicalLength = 96;

  std::string text_;
  unsigned parts_ = 0;
  bool partsChosen_ = false;
};

}  // namespace korvane::detail
