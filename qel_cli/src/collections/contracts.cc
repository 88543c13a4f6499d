/*
 * Reads a contract file and prints it. show_contract decodes the bytes as a Contract.
 * ContractContent::try_from derives the upper-case id, the expiry text, the transfers and the
 * endorsements. contract_text then renders that content in the chosen format. Raw output is the
 * debug form of ContractContent itself. Other printed formats go through ContractView, which
 * flattens each endorsement into its signature's fields. Every decoding or conversion failure
 * becomes a TextError that is passed up to the caller.
 */
#include "qel_cli/src/collections/contracts.h"

#include <cstdio>
#include <sstream>

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "protos/src/codec.h"
#include "qel_cli/src/collections/timestamps.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/types/hex_bytes.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::collections::contracts {
namespace {

// The JSON and YAML forms: an endorsement is its signature's fields, or nothing; empty key,
// signature and algorithm are left out.
struct EndorsementView {
  std::optional<std::string> ledger_id;
  Base64Bytes public_key;
  Base64Bytes signature;
  std::string algorithm;
};
struct ContractView {
  std::string id;
  std::string valid_until;
  std::vector<TransferInfo> transfers;
  std::vector<EndorsementView> endorsements;
};

constexpr auto describe(Tag<EndorsementView>) {
  return record("Endorsement", skip_if_empty(field("ledger_id", &EndorsementView::ledger_id)),
                skip_if_empty(field("public_key", &EndorsementView::public_key)),
                skip_if_empty(field("signature", &EndorsementView::signature)),
                skip_if_empty(field("algorithm", &EndorsementView::algorithm)));
}
constexpr auto describe(Tag<ContractView>) {
  return record("ContractContent", field("id", &ContractView::id),
                field("valid_until", &ContractView::valid_until),
                field("transfers", &ContractView::transfers),
                field("endorsements", &ContractView::endorsements));
}

// Copies the id, expiry text and transfers as they are. An endorsement without a signature gives
// an all-default view, so every endorsement keeps its place in the list.
ContractView view_of(const ContractContent& content) {
  ContractView view{content.id, content.valid_until, content.transfers, {}};
  for (const Endorsement& e : content.endorsements) {
    EndorsementView v;
    if (e.endorsement) {
      v.ledger_id = e.endorsement->ledger_id;
      v.public_key = e.endorsement->public_key;
      v.signature = e.endorsement->signature;
      v.algorithm = e.endorsement->algorithm;
    }
    view.endorsements.push_back(std::move(v));
  }
  return view;
}

// 262143-01-01 00:00:00 UTC, the first instant without an expiry text.
constexpr std::uint64_t k_first_undated_micros = 8'210'266'876'800'000'000;

// Raises only a to f, which covers the letters encode_hex produces; for example, "0a9f" becomes
// "0A9F".
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string base64_bytes_text(const Base64Bytes& value) { return encode_base64(value.bytes); }

TextResult<Base64Bytes> base64_bytes_from_text(std::string_view text) {
  auto bytes = decode_base64(text);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  return Base64Bytes{std::move(*bytes)};
}

Status write_base64_bytes_debug(const Base64Bytes& value, ValueWriter& w) {
  return write_byte_list(w, value.bytes);
}

// The whole seconds go to format_utc_seconds with a space separator. A whole millisecond remainder
// adds three digits, any other remainder adds six, and " UTC" ends the text. For example,
// 1'500'000 micros leaves 500000, which divides by 1000, so ".500" is added. 1'000'007 adds
// ".000007". An exact second adds no fraction.
std::string format_valid_until(std::uint64_t micros) {
  const std::uint64_t rest = micros % 1000000;
  std::string out = format_utc_seconds(micros / 1000000, ' ');
  if (rest != 0) {
    // The remainder is below 1000000, so the longest fraction is ".nnnnnn" plus its terminator,
    // which fits easily.
    char fraction[16];
    if (rest % 1000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03u", static_cast<unsigned>(rest / 1000));
    } else {
      std::snprintf(fraction, sizeof fraction, ".%06u", static_cast<unsigned>(rest));
    }
    out += fraction;
  }
  return out + " UTC";
}

TextResult<Endorsement> Endorsement::try_from(const sdk::metadata::Endorsement& wire) {
  // A wire endorsement with no signature becomes an empty Endorsement, not an error.
  if (!wire.has_signature()) return Endorsement{};
  const auto& signature = wire.signature();
  ContractEndorsement out;
  out.ledger_id = wire.ledger_id();
  out.public_key.bytes = signature.public_key();
  out.signature.bytes = signature.signature();
  // Only numbers 0 to 2 have algorithm names. Any other number fails the conversion of the whole
  // contract, with that number in the message.
  switch (static_cast<int>(signature.algorithm())) {
    case 0: out.algorithm = "P256"; break;
    case 1: out.algorithm = "Ed25519"; break;
    case 2: out.algorithm = "Ed25519Ph"; break;
    default:
      return text_error("unknown signature algorithm " +
                        std::to_string(static_cast<int>(signature.algorithm())));
  }
  return Endorsement{std::move(out)};
}

// Checks run in a fixed order: transfer info, then decoding the body, then the expiry range, then
// each endorsement. The first failure is returned, and nothing built so far is kept.
TextResult<ContractContent> ContractContent::try_from(const sdk::metadata::Contract& contract) {
  ContractContent out;
  const std::string hash = FinalizedContractExt::id(contract);
  auto transfers = FinalizedContractExt::transfer_info(contract);
  if (!transfers) return text_error(transfers.error().to_string());
  // transactions() holds an encoded CreateLedgerTransfers; only its valid_until is used here.
  auto body = protos::decode<sdk::transaction::CreateLedgerTransfers>(contract.transactions());
  if (!body) return text_error(body.error().to_string());
  out.id = upper(encode_hex(hash));
  // The calendar of the expiry text ends with the year 262142.
  if (body->valid_until() >= k_first_undated_micros) return text_error("expected valid timestamp");
  out.valid_until = format_valid_until(body->valid_until());
  for (const auto& wire : contract.endorsements()) {
    auto endorsement = Endorsement::try_from(wire);
    if (!endorsement) return tl::unexpected(std::move(endorsement.error()));
    out.endorsements.push_back(std::move(*endorsement));
  }
  // The transfers are moved in only after every check has passed.
  out.transfers = std::move(*transfers);
  return out;
}

TextResult<std::string> contract_text(const ContractContent& content, Format format) {
  // Raw output bypasses ContractView and uses the debug form of the content itself.
  if (format == Format::Csv) return text_error("csv not supported on contracts");
  if (format == Format::Raw) return debug_pretty(content);
  std::ostringstream text;
  StreamTarget target(text);
  if (auto printed = print_to(target, view_of(content), format); !printed) {
    // The print failure wraps an inner error, and only that inner error is returned.
    return tl::unexpected(std::move(printed.error().error));
  }
  std::string out = std::move(text).str();
  out.pop_back();  // the print's own line end; show_contract adds it back
  return out;
}

Status show_contract(std::string_view file_bytes, Format format) {
  auto contract = protos::decode<sdk::metadata::Contract>(file_bytes);
  if (!contract) return text_error(contract.error().to_string());
  auto content = ContractContent::try_from(*contract);
  if (!content) return tl::unexpected(std::move(content.error()));
  auto text = contract_text(*content, format);
  if (!text) return tl::unexpected(std::move(text.error()));
  // File descriptor 1 is standard output; the single line end removed in contract_text is added
  // back here.
  FdTarget out(1);
  return out.write_all(*text + "\n");
}

}  // namespace qel::collections::contracts
