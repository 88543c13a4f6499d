#pragma once

// The one parse of a list of words on CLI11, for the program's command line and for the rule
// text alike. CLI11 reads "--name=" as "no value yet" and takes the next word as the value, and
// keeps the '=' of "-n=x" in the value. Here a value written after '=' is the value the user
// wrote, whatever follows: "--name=" and "-n=" give the empty value, "-n=x" gives "x", and a
// flag written with '=' is refused.
//
// How: before CLI11 sees them, the words that join a value with '=' get a mark after their last
// byte that no word of a command line can hold (a NUL byte), so CLI11 stores "--name=" as a
// non-empty value and takes nothing more. Whichever way CLI11 then reads such a word (as an
// option, or whole as the next option's value, or as a word left over), the mark travels at
// its end, and everything read back after the parse goes through `given_value` or `as_written`.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace qel::cli {

// A flag written with '=' and a value: "unexpected value 'x' for '--flag' found; no more were
// expected". Thrown in place of CLI11's own error: the value the user wrote comes first.
class FlagValueError : public CLI::ParseError {
 public:
  FlagValueError(const CLI::App& app, const std::string& message)
      : CLI::ParseError("FlagValueError", message, CLI::ExitCodes::ArgumentMismatch), app_(&app) {}
  // The command that declares the flag, for the usage line.
  const CLI::App& app() const { return *app_; }

 private:
  const CLI::App* app_;
};

// Parses `words` (in order, without the program's name) as `app.parse` does, and throws what it
// throws; a flag given a value with '=' throws FlagValueError, before any other error.
void parse_words(CLI::App& app, const std::vector<std::string>& words);

// A value CLI11 stored for an option or a positional argument, as the user wrote it.
std::string given_value(std::string stored);

// A word left over, or a message of CLI11 quoting words, as the user wrote them.
std::string as_written(std::string text);

}  // namespace qel::cli
