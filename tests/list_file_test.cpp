// Loading the tool's list files: encoding detection and line splitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "korvane/KorvaneTS3Errors.h"
#include "tool/ListFile.h"

namespace korvane::tool {
namespace {

using test_util::TempFolder;
using Lines = std::vector<std::string>;

struct DecodeCase {
  const char* what;
  std::string bytes;
  Lines expected;
};

void ExpectDecoded(const DecodeCase& c) {
  EXPECT_EQ(DecodeListFile(c.bytes), c.expected) << c.what;
}

// Bytes given as values, for input full of zero bytes.
std::string Bytes(std::initializer_list<unsigned char> values) {
  return std::string(values.begin(), values.end());
}

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ListFile, DecodesByByteOrderMark) {
  const DecodeCase cases[] = {
      {"UTF-8 BOM", "\xEF\xBB\xBF" "a\xC3\xA4", {"a\xC3\xA4"}},
      {"UTF-8 BOM, invalid byte replaced", "\xEF\xBB\xBF" "a\xFF" "b", {"a" + kReplacement + "b"}},
      {"UTF-8 BOM, cut sequence replaced once", "\xEF\xBB\xBF" "a\xE2\x82", {"a" + kReplacement}},
      {"UTF-16LE", Bytes({0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE4, 0}), {"a", "\xC3\xA4"}},
      {"UTF-16BE", Bytes({0xFE, 0xFF, 0, 'a', 0x20, 0xAC}), {"a\xE2\x82\xAC"}},
      {"UTF-16LE surrogate pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), {"\xF0\x9F\x98\x80"}},
      {"UTF-16BE surrogate pair", Bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), {"\xF0\x9F\x98\x80"}},
      {"UTF-16 lone high surrogate", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 'a', 0}), {kReplacement + "a"}},
      {"UTF-16 lone low surrogate", Bytes({0xFF, 0xFE, 0x00, 0xDE}), {kReplacement}},
      {"UTF-16 odd last byte dropped", Bytes({0xFF, 0xFE, 'a', 0, 'b'}), {"a"}},
      {"BOM only", "\xEF\xBB\xBF", {}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListFile, WithoutBomValidUtf8OrElseWindows1252) {
  const DecodeCase cases[] = {
      {"valid UTF-8", "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80", {"gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80"}},
      {"plain ASCII", "abc", {"abc"}},
      {"euro sign and umlaut", "\x80 \xE4", {"\xE2\x82\xAC \xC3\xA4"}},
      {"one bad byte makes the whole file 1252", "\xC3\xA4\xE4", {"\xC3\x83\xC2\xA4\xC3\xA4"}},
      {"undefined 1252 bytes keep their C1 value", "\x81\x8D\x8F\x90\x9D",
       {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}},
      {"quotes and dashes", "\x84\x93\x96\x9F", {"\xE2\x80\x9E\xE2\x80\x9C\xE2\x80\x93\xC5\xB8"}},
      {"overlong form is not UTF-8", "\xC0\xAF", {"\xC3\x80\xC2\xAF"}},
      {"encoded surrogate is not UTF-8", "\xED\xA0\x80", {"\xC3\xAD\xC2\xA0\xE2\x82\xAC"}},
      {"beyond U+10FFFF is not UTF-8", "\xF4\x90\x80\x80", {"\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}},
      {"cut sequence at end is not UTF-8", "a\xC3", {"a\xC3\x83"}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListFile, SplitsLines) {
  const DecodeCase cases[] = {
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"CR", "a\rb", {"a", "b"}},
      {"LF", "a\nb", {"a", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"final line end adds nothing", "a\r\nb\r\n", {"a", "b"}},
      {"empty line inside", "a\n\nb", {"a", "", "b"}},
      {"only a line end", "\n", {""}},
      {"two empty lines", "\r\n\r\n", {"", ""}},
      {"empty file", "", {}},
      {"no trimming", "  a \t\n\tb ", {"  a \t", "\tb "}},
  };
  for (const DecodeCase& c : cases) ExpectDecoded(c);
}

TEST(ListFile, LoadsFileOrNamesTheMissingOne) {
  TempFolder folder;
  const std::string path = folder.Write("list.txt", "\xEF\xBB\xBF" "eins\r\nzwei\r\n");
  EXPECT_EQ(LoadListFile(path), (Lines{"eins", "zwei"}));

  const std::string missing = folder.PathOf("missing.txt");
  try {
    LoadListFile(missing);
    FAIL() << "no TFileError";
  } catch (const TFileError& error) {
    EXPECT_NE(error.Message().find("„" + missing + "“"), std::string::npos) << error.Message();
  }
}

}  // namespace
}  // namespace korvane::tool
