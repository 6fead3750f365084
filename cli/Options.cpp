/*
 * Turns option words into checked values. Numbers are read digit by digit against their bounds,
 * and pairs and the job count are built on that reading. readJobs and readEntry hand their parsers
 * to readValue, so every bad word becomes the same usage error.
 */
#include "cli/Options.h"

#include <limits>

namespace tarvello::cli {

std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t least,
                                             std::int64_t most) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Beyond `most` stays beyond it however many digits follow; the check before the
    // multiplication keeps it from wrapping.
    if (value > (most - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The lower bound waits until every digit is read, since leading digits alone are smaller than
  // the whole number.
  if (value < least) return std::nullopt;
  return value;
}

std::optional<int> parseWholeInt(std::string_view text, int least, int most) {
  const std::optional<std::int64_t> value = parseWholeNumber(text, least, most);
  if (!value) return std::nullopt;
  // The value already lies between two ints, so the cast cannot change it.
  return static_cast<int>(*value);
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseNumberPair(std::string_view text,
                                                                     std::string_view separators,
                                                                     std::int64_t least,
                                                                     std::int64_t most,
                                                                     Single single) {
  // Only the first separator splits. In "1x2x3" the second half is "2x3", which holds a non-digit
  // and is refused, and an empty half as in "x5" is refused too.
  const std::size_t at = text.find_first_of(separators);
  if (at == std::string_view::npos) {
    if (single == Single::Refused) return std::nullopt;
    const std::optional<std::int64_t> both = parseWholeNumber(text, least, most);
    if (!both) return std::nullopt;
    return std::pair{*both, *both};
  }
  const std::optional<std::int64_t> first = parseWholeNumber(text.substr(0, at), least, most);
  const std::optional<std::int64_t> second = parseWholeNumber(text.substr(at + 1), least, most);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

std::optional<UsageError> readJobs(const std::string& option, const NextWord& value,
                                   unsigned& jobs) {
  return readValue(
      option, value, "a whole number from 1",
      [](std::string_view text) -> std::optional<unsigned> {
        const std::optional<std::int64_t> n =
            parseWholeNumber(text, 1, std::numeric_limits<unsigned>::max());
        if (!n) return std::nullopt;
        return static_cast<unsigned>(*n);
      },
      jobs);
}

std::optional<EntryChoice> parseEntry(std::string_view text) { return parseEntryChoice(text); }

std::optional<UsageError> readEntry(const std::string& option, const NextWord& value,
                                    std::optional<EntryChoice>& entry) {
  return readValue(option, value, "N, WxH, largest or smallest", parseEntry, entry);
}

}  // namespace tarvello::cli
