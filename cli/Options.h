// The values of options as both command-line programs read them: whole numbers, pairs of
// them, the number of files handled at a time and the image chosen from an icon. Each
// is read by one function with one text for what it takes, whichever program asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/Arguments.h"
#include "codecs/ico/Directory.h"

namespace tarvello::cli {

// A whole number written in decimal digits alone (no sign, no spaces), from `least` to
// `most`; nothing for any other text.
std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t least,
                                             std::int64_t most);

// The same for a number that an int holds.
std::optional<int> parseWholeInt(std::string_view text, int least, int most);

// Two such numbers joined by one of `separators` ("WxH" with "xX", "X,Y" with ",");
// with `single` a lone number stands for both ("N" for "NxN").
enum class Single { Refused, BothSides };
std::optional<std::pair<std::int64_t, std::int64_t>> parseNumberPair(std::string_view text,
                                                                     std::string_view separators,
                                                                     std::int64_t least,
                                                                     std::int64_t most,
                                                                     Single single);

// Reads the word after `option` with `parse` into `into`; a missing word, or one `parse`
// gives nothing for, is the usage error "OPTION: takes WHAT".
template <typename Parse, typename Value>
std::optional<UsageError> readValue(const std::string& option, const NextWord& value,
                                    std::string_view what, Parse parse, Value& into) {
  const std::optional<std::string> text = value();
  if (text) {
    if (auto parsed = parse(std::string_view(*text))) {
      into = *parsed;
      return std::nullopt;
    }
  }
  return wrongValue(option, what);
}

// --jobs N: how many files are handled at a time, a whole number from 1.
std::optional<UsageError> readJobs(const std::string& option, const NextWord& value,
                                   unsigned& jobs);

// The image of an icon an option names: "N" (its index), "WxH", "largest" or "smallest".
std::optional<EntryChoice> parseEntry(std::string_view text);

// --entry N|WxH|largest|smallest.
std::optional<UsageError> readEntry(const std::string& option, const NextWord& value,
                                    std::optional<EntryChoice>& entry);

}  // namespace tarvello::cli
