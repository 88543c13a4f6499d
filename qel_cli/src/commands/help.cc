#include "qel_cli/src/commands/help.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "qel_cli/src/commands/grammar.h"

namespace qel::cli {
namespace {

using Row = std::pair<std::string, std::string>;  // left column, help text

// "  left    help", the help column aligned across the section; the further lines of a help
// text of several lines stand in the help column too.
std::string section(std::string_view title, const std::vector<Row>& rows) {
  if (rows.empty()) return {};
  std::size_t width = 0;
  for (const auto& [left, help] : rows) width = std::max(width, left.size());
  const std::string column(width + 4, ' ');
  std::string out = "\n" + std::string(title) + ":\n";
  for (const auto& [left, help] : rows) {
    out += "  " + left;
    if (!help.empty()) out += std::string(width - left.size() + 2, ' ');
    std::size_t start = 0;
    while (true) {
      const std::size_t end = help.find('\n', start);
      const std::string_view line = std::string_view(help).substr(start, end - start);
      if (start > 0 && !line.empty()) out += column;
      out += std::string(line) + "\n";
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return out;
}

// Between an argument's help line and its long help in its CLI11 description: a character no
// help text holds.
constexpr char k_long_help_separator = '\x1f';

// The help line of an argument for a page of `length`.
std::string help_of(const CLI::Option& option, HelpLength length) {
  const std::string& description = option.get_description();
  const std::size_t separator = description.find(k_long_help_separator);
  if (separator == std::string::npos) return description;
  return length == HelpLength::Long ? description.substr(separator + 1)
                                    : description.substr(0, separator);
}

// `text` without its terminal styles (ESC "[" … "m").
std::string without_styles(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t escape = text.find("\x1b[", at);
    if (escape == std::string_view::npos) break;
    const std::size_t end = text.find('m', escape);
    if (end == std::string_view::npos) break;
    out += text.substr(at, escape - at);
    at = end + 1;
  }
  out += text.substr(at);
  return out;
}

std::string option_left(const CLI::Option& option) {
  std::string left;
  if (option.get_lnames().empty()) {
    left = "-" + option.get_snames().front();  // an option with a short name only
  } else if (!option.get_snames().empty()) {
    left = "-" + option.get_snames().front() + ", --" + option.get_lnames().front();
  } else {
    left = "    --" + option.get_lnames().front();
  }
  if (!option.get_option_text().empty()) left += " " + option.get_option_text();
  return left;
}

// A hand-written usage line or a long help paragraph travels in the command's footer, after its
// marker; CLI11's own footer is never shown. A command has at most one of the two. A usage line
// also carries its page's indentation: "usage text:12:" and the line.
constexpr std::string_view k_usage_marker = "usage text:";
constexpr std::string_view k_long_help_marker = "long help:";

std::string footer_text(const CLI::App& app, std::string_view marker) {
  const std::string footer = app.get_footer();
  if (footer.rfind(marker, 0) != 0) return {};
  return footer.substr(marker.size());
}

struct UsageText {
  std::string indent;
  std::string text;
};

UsageText usage_text_of(const CLI::App& app) {
  const std::string payload = footer_text(app, k_usage_marker);
  const std::size_t colon = payload.find(':');
  if (colon == std::string::npos) return {};
  std::size_t width = 0;
  std::from_chars(payload.data(), payload.data() + colon, width);
  return {std::string(width, ' '), payload.substr(colon + 1)};
}

// "qel-find-actions" for `qel find actions`.
std::string display_name(const CLI::App& app) {
  std::string path = command_path(app);
  std::replace(path.begin(), path.end(), ' ', '-');
  return path;
}

}  // namespace

void set_usage_text(CLI::App& app, std::string_view text, std::size_t indent) {
  app.footer(std::string(k_usage_marker) + std::to_string(indent) + ":" + std::string(text));
}

void set_long_help(CLI::App& app, std::string_view text) {
  app.footer(std::string(k_long_help_marker) + std::string(text));
}

HelpStyle help_style_for(int fd) {
  return ::isatty(fd) == 1 ? HelpStyle::Styled : HelpStyle::Plain;
}

std::string option_description(std::string help, std::string_view long_help) {
  if (long_help.empty()) return help;
  return help + k_long_help_separator + std::string(long_help);
}

std::string render_help(const CLI::App& app, HelpLength length, HelpStyle style) {
  UsageText usage = usage_text_of(app);
  if (style == HelpStyle::Plain) usage.text = without_styles(usage.text);
  std::string out;
  if (!app.get_description().empty()) out += app.get_description() + "\n\n";
  out += usage_line(app) + "\n";

  std::vector<Row> arguments;
  std::vector<Row> options;
  std::vector<Row> inherited;  // the global options of the commands above, after the own ones
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr() || option == app.get_help_all_ptr() ||
        option->get_group().empty()) {
      continue;
    }
    if (option->get_positional()) {
      arguments.emplace_back("<" + option->get_name(true, false) + ">", help_of(*option, length));
    } else if (option->get_group() == grammar::k_inherited_group) {
      inherited.emplace_back(option_left(*option), help_of(*option, length));
    } else {
      options.emplace_back(option_left(*option), help_of(*option, length));
    }
  }
  options.insert(options.end(), inherited.begin(), inherited.end());
  options.emplace_back("-h, --help", "Print help");
  if (app.get_parent() == nullptr) options.emplace_back("-V, --version", "Print version");

  if (!usage.text.empty()) {
    // The version belongs to the program; a subcommand shows none after its name.
    const std::string& indent = usage.indent;
    return display_name(app) + " \n" + indent + app.get_description() + "\n\n" + indent +
           "Usage:\n" + usage.text + "\n" + indent + section("Options", options).substr(1);
  }

  std::vector<Row> commands;
  for (const CLI::App* sub :
       app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
    commands.emplace_back(sub->get_name(), sub->get_description());
  }
  out += section("Commands", commands);
  out += section("Arguments", arguments);
  out += section("Options", options);
  if (const std::string more = footer_text(app, k_long_help_marker);
      length == HelpLength::Long && !more.empty()) {
    out += "\n" + more + "\n";
  }
  return out;
}

}  // namespace qel::cli
