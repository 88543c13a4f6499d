#pragma once

// The values of a bank that the operator types in forms of their own: account references,
// status, integration endpoint, BIC/SWIFT code and country code. Their command-line readers
// decide what is accepted and what is trimmed; batch files take the texts as written.
//
//   --account cbdc:01ab      --status Pending      --endpoint " https://bank.example "
//
// Shared by the commands that create and change banks.

#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/collections/banks.h"
#include "qel_cli/src/commands/cli_value.h"
#include "sdk/src/format/describe.h"

namespace qel::sdk::model {
class BankAccountRef;
}

namespace qel::cli {

// One account of the bank: its kind, and its id exactly as written (decoded only when the
// bank document is built).
struct BankAccountRefArgs {
  collections::banks::BankAccountType account_type = collections::banks::BankAccountType::Cbdc;
  std::string id;

  // "{type}:{id}", split at the first colon, the type cbdc or drm in any case; nothing trimmed.
  // Fails with "missing account_id" or "invalid account_type '{type}': no match found".
  static TextResult<BankAccountRefArgs> from_str(std::string_view text);

  // The wire reference; an id that is neither a UUID nor even-length hex fails with
  // "id must be a uuid or hex".
  CliResult<sdk::model::BankAccountRef> to_bank_account_ref() const;

  friend bool operator==(const BankAccountRefArgs&, const BankAccountRefArgs&) = default;
};

// The bank's operational status.
struct BankStatusArgs {
  collections::banks::BankStatus status = collections::banks::BankStatus::Active;

  // One of the four names in any case, nothing trimmed; else "invalid status: no match found".
  static TextResult<BankStatusArgs> from_str(std::string_view text);

  friend bool operator==(const BankStatusArgs&, const BankStatusArgs&) = default;
};

// The bank's integration endpoint: empty, or a URL with a scheme and a host.
struct EndpointArg {
  std::string value;

  // Trimmed of white space; the empty text stays empty. Otherwise fails with
  // "invalid endpoint URL '{trimmed}': {reason}" or "endpoint URL must include scheme and host".
  // Holds the trimmed text, not a normalised URL.
  static TextResult<EndpointArg> from_str(std::string_view text);

  friend bool operator==(const EndpointArg&, const EndpointArg&) = default;
};

// The bank's BIC/SWIFT code: empty, or 8 or 11 characters of the BIC pattern.
struct Bic {
  std::string value;

  // Trimmed; the empty text stays empty; nothing is upper-cased. Otherwise fails with
  // "invalid BIC format (expected 8 or 11 chars: A-Z{6} + A-Z0-9{2} + optional A-Z0-9{3})".
  static TextResult<Bic> from_str(std::string_view text);

  friend bool operator==(const Bic&, const Bic&) = default;
};

// The bank's country: empty, or two capital letters A to Z (any two: not checked against the
// assigned codes).
struct CountryCodeArg {
  std::string value;

  // Trimmed; the empty text stays empty. Otherwise fails with
  // "country_code must be ISO-3166 alpha-2 (2 uppercase letters)".
  static TextResult<CountryCodeArg> from_str(std::string_view text);

  friend bool operator==(const CountryCodeArg&, const CountryCodeArg&) = default;
};

// Batch files: a mapping {account_type: Cbdc|Drm, id: text}.
constexpr auto describe(Tag<BankAccountRefArgs>) {
  return record("BankAccountRefArgs", field("account_type", &BankAccountRefArgs::account_type),
                field("id", &BankAccountRefArgs::id));
}

// Batch files: the exact variant name (Active, Pending, Suspended, Terminated).
constexpr auto describe(Tag<BankStatusArgs>) {
  return transparent("BankStatusArgs", &BankStatusArgs::status);
}

// Batch files take these texts as written, without the command line's checks.
std::string bank_value_text(const EndpointArg& value);
std::string bank_value_text(const Bic& value);
std::string bank_value_text(const CountryCodeArg& value);
template <class T>
TextResult<T> bank_value_as_written(std::string_view text) {
  return T{std::string(text)};
}

constexpr auto describe(Tag<EndpointArg>) {
  return as_newtype_text<EndpointArg>("EndpointArg", "a string", &bank_value_text,
                                      &bank_value_as_written<EndpointArg>);
}
constexpr auto describe(Tag<Bic>) {
  return as_newtype_text<Bic>("Bic", "a string", &bank_value_text, &bank_value_as_written<Bic>);
}
constexpr auto describe(Tag<CountryCodeArg>) {
  return as_newtype_text<CountryCodeArg>("CountryCodeArg", "a string", &bank_value_text,
                                         &bank_value_as_written<CountryCodeArg>);
}

// The command line reads each through its from_str.
template <>
struct CliValue<BankAccountRefArgs> : CliFromStr<BankAccountRefArgs> {};
template <>
struct CliValue<BankStatusArgs> : CliFromStr<BankStatusArgs> {};
template <>
struct CliValue<EndpointArg> : CliFromStr<EndpointArg> {};
template <>
struct CliValue<Bic> : CliFromStr<Bic> {};
template <>
struct CliValue<CountryCodeArg> : CliFromStr<CountryCodeArg> {};

}  // namespace qel::cli
