#pragma once

// A contract file shown as JSON, YAML or the pretty debug text: its id, its expiry, one line
// per transfer step and its endorsements.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/src/contract/contract_transfers.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::collections::contracts {

// Bytes shown as standard base64 in JSON and YAML, and as byte values in the debug text.
struct Base64Bytes {
  std::string bytes;
};

// One ledger's signature over a contract.
struct ContractEndorsement {
  std::string ledger_id;
  Base64Bytes public_key;
  Base64Bytes signature;
  std::string algorithm;  // "P256", "Ed25519" or "Ed25519Ph"
};

// A wire endorsement; empty when it carries no signature.
struct Endorsement {
  std::optional<ContractEndorsement> endorsement;

  // Fails for a signature algorithm number other than 0, 1 or 2.
  static TextResult<Endorsement> try_from(const sdk::metadata::Endorsement& wire);
};

struct ContractContent {
  std::string id;           // SHA-256 of the transactions bytes, 64 upper-case hex digits
  std::string valid_until;  // "2023-11-14 22:13:20[.500|.000001] UTC"
  std::vector<TransferInfo> transfers;
  std::vector<Endorsement> endorsements;

  // The protocol-buffer decoder's error when the transactions do not decode.
  static TextResult<ContractContent> try_from(const sdk::metadata::Contract& contract);
};

// Decodes a contract file's bytes and prints the record to standard output in `format`, the
// text whole and then a line end; csv fails with "csv not supported on contracts" and prints
// nothing. The caller reads the file with the careful file reader.
Status show_contract(std::string_view file_bytes, Format format);

// The text show_contract prints, without its final line end.
TextResult<std::string> contract_text(const ContractContent& content, Format format);

// The expiry text of a microsecond count.
std::string format_valid_until(std::uint64_t micros);

std::string base64_bytes_text(const Base64Bytes& value);
TextResult<Base64Bytes> base64_bytes_from_text(std::string_view text);
Status write_base64_bytes_debug(const Base64Bytes& value, ValueWriter& w);

constexpr auto describe(Tag<Base64Bytes>) {
  return as_text<Base64Bytes>("a base64 string", &base64_bytes_text, &base64_bytes_from_text,
                              &write_base64_bytes_debug);
}
constexpr auto describe(Tag<ContractEndorsement>) {
  return record("ContractEndorsement", field("ledger_id", &ContractEndorsement::ledger_id),
                field("public_key", &ContractEndorsement::public_key),
                field("signature", &ContractEndorsement::signature),
                field("algorithm", &ContractEndorsement::algorithm));
}
constexpr auto describe(Tag<Endorsement>) {
  return record("Endorsement", field("endorsement", &Endorsement::endorsement));
}
constexpr auto describe(Tag<ContractContent>) {
  return record("ContractContent", field("id", &ContractContent::id),
                field("valid_until", &ContractContent::valid_until),
                field("transfers", &ContractContent::transfers),
                field("endorsements", &ContractContent::endorsements));
}

}  // namespace qel::collections::contracts
