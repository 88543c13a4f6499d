#pragma once

// The command line of a record, declared next to the record's `describe`: which subcommand it
// is, and how each field is given (an option, a flag, a positional argument, or a choice written
// as nested subcommands). The same field names serve the batch files through `describe`; this
// adds only what the command line needs, and its defaults apply to the command line alone.
//
//   struct ConvertId { BinFormat to; std::string data; };
//   constexpr auto command_line(Tag<ConvertId>) {
//     return command<ConvertId>("id", "Convert between formats").alias("i").args(
//         option(&ConvertId::to, "--to").short_name('t').help("Set output format")
//             .default_value("hex-str"),
//         positional(&ConvertId::data, "DATA").help("Input data"));
//   }
//
// Whether a value is required follows from the field's type: std::optional and std::vector
// fields may be left out, bool fields are flags, and any other field needs a value or a
// `default_value`. Values are read by `CliValue<T>` (cli_value.h).

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>

#include "sdk/src/format/describe.h"

namespace qel::cli {

// Up to this many hidden aliases, conflicts or requirements per argument or command.
inline constexpr std::size_t k_max_names = 6;
using NameList = std::array<std::string_view, k_max_names>;

// What an argument shares whatever its form.
struct ArgCommon {
  std::string_view help_text{};  // empty: no help line text
  std::string_view long_help_text{};  // set: what "--help" shows in place of the help line
  NameList conflicts{};          // long names of arguments that may not be given with this one
  NameList requirements{};       // long names of arguments this one needs
  NameList alternatives{};       // set: this one is required unless one of these is given
  bool is_global = false;        // also accepted after the subcommands below this command
  bool is_hidden = false;        // accepted, never listed in help
  bool is_path = false;          // a file path: any bytes; every other value must be UTF-8
  bool is_secret = false;        // a secret: an error about its value never shows it
};

// Adds `name` to the first free place of `list`.
constexpr NameList with_name(NameList list, std::string_view name) {
  for (auto& slot : list) {
    if (slot.empty()) {
      slot = name;
      return list;
    }
  }
  return list;
}

// The builder steps every argument form shares.
template <class Self>
struct ArgBuilder {
  constexpr Self help(std::string_view text) const {
    return edit([&](Self& s) { s.common.help_text = text; });
  }
  // What the long page ("--help") shows in place of the help line, which "-h" keeps; lines
  // after the first stand under the first.
  constexpr Self long_help(std::string_view text) const {
    return edit([&](Self& s) { s.common.long_help_text = text; });
  }
  // The argument cannot be given together with the one named (by its long name).
  constexpr Self conflicts_with(std::string_view long_name) const {
    return edit([&](Self& s) { s.common.conflicts = with_name(s.common.conflicts, long_name); });
  }
  // The argument needs the one named (by its long name).
  constexpr Self requires_arg(std::string_view long_name) const {
    return edit(
        [&](Self& s) { s.common.requirements = with_name(s.common.requirements, long_name); });
  }
  // The argument is required unless the one named (by its long name) is given; several calls
  // name several alternatives, any of which will do.
  constexpr Self required_unless(std::string_view long_name) const {
    return edit(
        [&](Self& s) { s.common.alternatives = with_name(s.common.alternatives, long_name); });
  }
  // Also accepted after any subcommand below the command that declares it.
  constexpr Self global() const {
    return edit([](Self& s) { s.common.is_global = true; });
  }
  // Accepted, but left out of help.
  constexpr Self hidden() const {
    return edit([](Self& s) { s.common.is_hidden = true; });
  }
  // The value names a file: its bytes are the file system's and are taken as given. Any other
  // value is text, and a value that is not UTF-8 is refused when the command line is parsed.
  constexpr Self path() const {
    return edit([](Self& s) { s.common.is_path = true; });
  }
  // The value is a secret (a token, a password): a usage error about it names the argument and
  // what is wrong with the value, never the value itself.
  constexpr Self secret() const {
    return edit([](Self& s) { s.common.is_secret = true; });
  }

 protected:
  template <class Edit>
  constexpr Self edit(Edit change) const {
    Self copy = static_cast<const Self&>(*this);
    change(copy);
    return copy;
  }
};

// The builder steps of the arguments written with a dash: options and flags.
template <class Self>
struct DashedArgBuilder : ArgBuilder<Self> {
  constexpr Self short_name(char c) const {
    return this->edit([&](Self& s) { s.short_char = c; });
  }
  // A further long name, accepted and never shown.
  constexpr Self alias(std::string_view long_alias) const {
    return this->edit([&](Self& s) { s.hidden_aliases = with_name(s.hidden_aliases, long_alias); });
  }
};

// An option that takes a value: --long VALUE, --long=VALUE, -s VALUE or -sVALUE.
template <class R, class V>
struct OptionArg : DashedArgBuilder<OptionArg<R, V>> {
  using owner_type = R;
  using value_type = V;
  V R::*member;
  std::string_view long_name;
  char short_char = 0;
  std::string_view value_label{};   // empty: the long name in upper case, "-" as "_"
  std::string_view default_text{};  // read like a given value when the option is absent
  bool is_required = false;         // a list option that must be given at least once
  bool has_default = false;         // set by default_value, also for an empty text
  NameList hidden_aliases{};
  ArgCommon common{};

  // A list option (std::vector field) that must be given at least once.
  constexpr OptionArg required() const {
    return this->edit([](OptionArg& s) { s.is_required = true; });
  }
  constexpr OptionArg value_name(std::string_view name) const {
    return this->edit([&](OptionArg& s) { s.value_label = name; });
  }
  constexpr OptionArg default_value(std::string_view text) const {
    return this->edit([&](OptionArg& s) {
      s.default_text = text;
      s.has_default = true;
    });
  }
};

// A flag: present or not; its field is a bool.
template <class R>
struct FlagArg : DashedArgBuilder<FlagArg<R>> {
  using owner_type = R;
  using value_type = bool;
  bool R::*member;
  std::string_view long_name;
  char short_char = 0;
  NameList hidden_aliases{};
  ArgCommon common{};
};

// A positional argument, typed bare in declaration order.
template <class R, class V>
struct PositionalArg : ArgBuilder<PositionalArg<R, V>> {
  using owner_type = R;
  using value_type = V;
  V R::*member;
  std::string_view value_label;  // "DATA"; also the argument's name in messages
  ArgCommon common{};
};

// A field holding a choice (a described std::variant or enum) written as nested subcommands;
// one of them is required.
template <class R, class V>
struct SubcommandsArg {
  using owner_type = R;
  using value_type = V;
  V R::*member;
};

// `long_name` is "--name"; a name of one dash and one letter ("-i") makes an option with a
// short name only.
template <class R, class V>
constexpr OptionArg<R, V> option(V R::*member, std::string_view long_name) {
  return {{}, member, long_name};
}

template <class R>
constexpr FlagArg<R> flag(bool R::*member, std::string_view long_name) {
  return {{}, member, long_name};
}

template <class R, class V>
constexpr PositionalArg<R, V> positional(V R::*member, std::string_view value_name) {
  return {{}, member, value_name};
}

template <class R, class V>
constexpr SubcommandsArg<R, V> subcommands(V R::*member) {
  return {member};
}

// One command: its name, about text, hidden aliases, and the arguments that fill the record R.
template <class R, class... A>
struct CommandDesc {
  using record_type = R;
  std::string_view name;
  std::string_view about;
  NameList aliases{};
  bool is_hidden = false;  // accepted, but left out of the help of its parent
  std::tuple<A...> arguments{};
  std::string_view usage_text{};  // set: the help page's usage line, written out by hand
  std::string_view long_help{};   // shown after the options by "--help" only, not by "-h"
  std::size_t usage_indent = 4;   // the indentation of that page's about text and headings

  // A hidden alias: accepted in place of the name, never listed.
  constexpr CommandDesc alias(std::string_view other) const {
    auto s = *this;
    s.aliases = with_name(s.aliases, other);
    return s;
  }
  constexpr CommandDesc hidden() const {
    auto s = *this;
    s.is_hidden = true;
    return s;
  }
  // The help page shows `text` under its usage heading, in its own layout (help.cc), with the
  // about text and the headings indented by `indent` spaces.
  constexpr CommandDesc usage(std::string_view text, std::size_t indent = 4) const {
    auto s = *this;
    s.usage_text = text;
    s.usage_indent = indent;
    return s;
  }
  // A paragraph that "--help" shows after the options, and "-h" leaves out.
  constexpr CommandDesc after_long_help(std::string_view text) const {
    auto s = *this;
    s.long_help = text;
    return s;
  }
  // The arguments in the order of help and of reading.
  template <class... B>
  constexpr CommandDesc<R, B...> args(B... given) const {
    return {name, about, aliases, is_hidden, {given...}, usage_text, long_help, usage_indent};
  }
};

template <class R>
constexpr CommandDesc<R> command(std::string_view name, std::string_view about) {
  return {name, about};
}

// A choice of data-less enum members written as subcommands: one row per member.
template <class E>
struct EnumCommand {
  E value;
  std::string_view name;
  std::string_view about;
  NameList aliases{};

  constexpr EnumCommand alias(std::string_view other) const {
    auto s = *this;
    s.aliases = with_name(s.aliases, other);
    return s;
  }
};

template <class E, std::size_t N>
struct EnumCommands {
  std::array<EnumCommand<E>, N> rows;
};

template <class E>
constexpr EnumCommand<E> enum_command(E value, std::string_view name, std::string_view about) {
  return {value, name, about};
}

template <class E, class... Rows>
constexpr EnumCommands<E, 1 + sizeof...(Rows)> enum_commands(EnumCommand<E> first, Rows... rest) {
  return {{first, rest...}};
}

// Whether `command_line(Tag<T>)` exists.
template <class T>
concept HasCommandLine = requires {
  command_line(Tag<T>{});
};

// `command` with the arguments of each tuple, in order: for commands that share part of their
// arguments with another (a helper gives the shared part as a tuple).
template <class Command, class... Parts>
constexpr auto with_args(Command command, Parts... parts) {
  return std::apply([&](auto... all) { return command.args(all...); }, std::tuple_cat(parts...));
}

}  // namespace qel::cli
