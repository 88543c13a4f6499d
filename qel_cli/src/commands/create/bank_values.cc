/*
 * Reads the bank values typed on the command line. Account references and status are split and
 * matched without trimming. Endpoint, BIC and country code are trimmed of Unicode white space and
 * checked by the shared validators, then stored as the trimmed text. An account reference keeps
 * its id as text until `to_bank_account_ref` decodes it.
 */
#include "qel_cli/src/commands/create/bank_values.h"

#include "qel_cli/src/collections/pretty_id.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/text/unicode_space.h"
#include "sdk/src/types/bic_swift_code.h"
#include "sdk/src/types/country_code.h"
#include "sdk/src/types/endpoint.h"

namespace qel::cli {
namespace {

using collections::banks::BankAccountType;

// Only ASCII letters can lower-case into "cbdc" or "drm", so ASCII lower-casing decides.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

TextResult<BankAccountRefArgs> BankAccountRefArgs::from_str(std::string_view text) {
  // The split is at the first colon only, so "drm:ab:cd" gives the id "ab:cd".
  const std::size_t colon = text.find(':');
  // A type without a colon, such as "cbdc", fails here even though the type itself is valid.
  if (colon == std::string_view::npos) return text_error("missing account_id");
  const std::string_view type = text.substr(0, colon);
  // Matching uses the lower-cased copy, so "CBDC" and "Cbdc" both match, while the error quotes
  // the type as typed.
  const std::string lower = ascii_lower(type);
  BankAccountRefArgs out;
  if (lower == "cbdc") {
    out.account_type = BankAccountType::Cbdc;
  } else if (lower == "drm") {
    out.account_type = BankAccountType::Drm;
  } else {
    return text_error("invalid account_type '" + std::string(type) + "': no match found");
  }
  // The id is not checked here; it is decoded only when the wire reference is built.
  out.id = std::string(text.substr(colon + 1));
  return out;
}

CliResult<sdk::model::BankAccountRef> BankAccountRefArgs::to_bank_account_ref() const {
  auto account_id = collections::PrettyId::from_str(id);
  if (!account_id) return tl::unexpected(CliError(std::move(account_id.error())));
  sdk::model::BankAccountRef ref;
  ref.set_account_id(account_id->to_bytes());
  // Any type other than Cbdc maps to DRM.
  ref.set_account_type(account_type == BankAccountType::Cbdc ? sdk::model::BankAccountRef::CBDC
                                                             : sdk::model::BankAccountRef::DRM);
  return ref;
}

TextResult<BankStatusArgs> BankStatusArgs::from_str(std::string_view text) {
  auto status = collections::banks::bank_status_from_str(text);
  // The lookup's message is kept after the "invalid status: " prefix.
  if (!status) return text_error("invalid status: " + status.error().message);
  return BankStatusArgs{*status};
}

TextResult<EndpointArg> EndpointArg::from_str(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
  // White space alone trims to empty and yields an empty endpoint rather than an error.
  if (trimmed.empty()) return EndpointArg{};
  const UrlCheck url = check_url(trimmed);
  // A URL that fails to parse reports the parser's reason; one that parses but has no host gets
  // the fixed scheme-and-host message.
  if (url.kind == UrlCheck::Kind::Invalid) {
    return text_error("invalid endpoint URL '" + std::string(trimmed) + "': " + url.reason);
  }
  if (url.kind == UrlCheck::Kind::NoHost) {
    return text_error("endpoint URL must include scheme and host");
  }
  return EndpointArg{std::string(trimmed)};
}

TextResult<Bic> Bic::from_str(std::string_view text) {
  std::string trimmed(trim_unicode_space(text));
  // The check runs on the trimmed text, and that same text is stored.
  if (!BicSwiftCode::try_from(trimmed)) {
    return text_error(
        "invalid BIC format (expected 8 or 11 chars: A-Z{6} + A-Z0-9{2} + optional A-Z0-9{3})");
  }
  return Bic{std::move(trimmed)};
}

TextResult<CountryCodeArg> CountryCodeArg::from_str(std::string_view text) {
  std::string trimmed(trim_unicode_space(text));
  if (!CountryCode::try_from(trimmed)) {
    return text_error("country_code must be ISO-3166 alpha-2 (2 uppercase letters)");
  }
  return CountryCodeArg{std::move(trimmed)};
}

// These give the stored text back for the batch-file and debug forms.
std::string bank_value_text(const EndpointArg& value) { return value.value; }
std::string bank_value_text(const Bic& value) { return value.value; }
std::string bank_value_text(const CountryCodeArg& value) { return value.value; }

}  // namespace qel::cli
