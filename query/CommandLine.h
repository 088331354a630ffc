// Composition of one command line: the command word, then " key=value"
// parameters with escaped values, " -switch" options and, for list forms, one
// "|"-joined group of entries. Every command method builds its line here.
//
//   CommandLine("banadd").Optional("ip", ip).Add("time", time).Add("banreason", reason)
#pragma once

#include <charconv>
#include <concepts>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "query/Escaping.h"

namespace korvane::detail {

class CommandLine {
 public:
  // The command text is used as it is (it may already carry fixed parameters).
  explicit CommandLine(std::string_view command) : text_(command) {}

  // " key=escaped text"
  CommandLine& Add(std::string_view key, std::string_view text) {
    AppendKey(key);
    AppendEscaped(text_, text);
    return *this;
  }
  CommandLine& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
  CommandLine& Add(std::string_view key, const std::string& text) { return Add(key, std::string_view(text)); }
  // " key=decimal"; a boolean travels as "1" or "0".
  template <class Number>
    requires std::integral<Number>
  CommandLine& Add(std::string_view key, Number number) {
    AppendKey(key);
    AppendNumber(text_, number);
    return *this;
  }

  // " key=value" for each key and the value at its index. Refused before
  // anything is composed when there are fewer values than keys.
  CommandLine& AddPairs(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
    if (values.size() < keys.size()) throw std::invalid_argument("fewer values than keys");
    for (size_t i = 0; i < keys.size(); ++i) Add(keys[i], values[i]);
    return *this;
  }

  // An optional text parameter: left out entirely when the text is empty.
  CommandLine& Optional(std::string_view key, std::string_view text) {
    return text.empty() ? *this : Add(key, text);
  }

  // " -word" when on.
  CommandLine& Switch(std::string_view word, bool on) {
    if (on) {
      text_ += " -";
      text_ += word;
    }
    return *this;
  }

  // One blank, then an entry per index of the first list: "key1=v key2=w",
  // entries joined by "|". keys names each list's key, in order.
  template <class First, class... Rest>
  CommandLine& Entries(std::initializer_list<std::string_view> keys, const First& first, const Rest&... rest) {
    if (keys.size() != 1 + sizeof...(Rest)) throw std::invalid_argument("one key per list");
    if (((rest.size() < first.size()) || ...)) throw std::invalid_argument("a list is shorter than the first");
    text_ += ' ';
    for (size_t i = 0; i < first.size(); ++i) {
      if (i > 0) text_ += '|';
      auto key = keys.begin();
      AppendPair<First>(*key++, first[i]);
      ((text_ += ' ', AppendPair<Rest>(*key++, rest[i])), ...);
    }
    return *this;
  }

  const std::string& Text() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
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
    if constexpr (std::is_integral_v<Value>) {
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

  std::string text_;
};

}  // namespace korvane::detail
