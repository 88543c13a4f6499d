#include "qel_cli/src/parse/joined_values.h"

#include <optional>
#include <string_view>

namespace qel::cli {
namespace {

// A word of the command line comes from a C string, so it never holds a NUL byte: one at the
// end of a stored value is ours. The byte after it tells how the value was joined.
constexpr std::string_view k_long_mark{"\0L", 2};   // "--name=value"
constexpr std::string_view k_short_mark{"\0S", 2};  // "-n=value", "-abn=value"

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The word with its mark when it joins a value with '=', as CLI11 splits its options.
std::string marked(const std::string& word) {
  if (word.find('=') == std::string::npos || word.find('\0') != std::string::npos) return word;
  std::string name;
  std::string rest;
  if (CLI::detail::split_long(word, name, rest)) return word + std::string(k_long_mark);
  if (CLI::detail::split_short(word, name, rest)) return word + std::string(k_short_mark);
  return word;
}

// The first flag of `app` or of the commands below it given a value with '=', as its refusal.
std::optional<FlagValueError> flag_given_value(const CLI::App& app) {
  for (const CLI::Option* option : app.parse_order()) {
    // A flag takes no word: what CLI11 stored is the part after its '='.
    if (option->get_items_expected_max() != 0) continue;
    for (const std::string& stored : option->results()) {
      if (!ends_with(stored, k_long_mark)) continue;
      const std::string name = option->get_lnames().empty() ? "-" + option->get_snames().front()
                                                            : "--" + option->get_lnames().front();
      return FlagValueError(app, "unexpected value '" + given_value(stored) + "' for '" + name +
                                     "' found; no more were expected");
    }
  }
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (!sub->parsed()) continue;
    if (auto found = flag_given_value(*sub)) return found;
  }
  return std::nullopt;
}

}  // namespace

void parse_words(CLI::App& app, const std::vector<std::string>& words) {
  // CLI11 takes the words last-first.
  std::vector<std::string> reversed;
  reversed.reserve(words.size());
  for (auto it = words.rbegin(); it != words.rend(); ++it) reversed.push_back(marked(*it));
  try {
    app.parse(reversed);
  } catch (const CLI::Error&) {
    if (auto refused = flag_given_value(app)) throw *refused;
    throw;
  }
  if (auto refused = flag_given_value(app)) throw *refused;
}

std::string given_value(std::string stored) {
  if (ends_with(stored, k_long_mark)) {
    stored.resize(stored.size() - k_long_mark.size());
  } else if (ends_with(stored, k_short_mark)) {
    stored.resize(stored.size() - k_short_mark.size());
    // "-n=x" stored "=x"; a whole word given as a value ("-n=x" after "--memo") starts with '-'.
    if (!stored.empty() && stored.front() == '=') stored.erase(0, 1);
  }
  return stored;
}

std::string as_written(std::string text) {
  for (std::string_view mark : {k_long_mark, k_short_mark}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.erase(at, mark.size());
    }
  }
  return text;
}

}  // namespace qel::cli
