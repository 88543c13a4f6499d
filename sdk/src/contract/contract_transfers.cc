/*
 * A contract's id is the OpenSSL one-shot SHA256 of its transactions bytes. Its transfer steps are
 * listed by decoding those same bytes as CreateLedgerTransfers and flattening each transfer's
 * steps.
 */
#include "sdk/src/contract/contract_transfers.h"

#include <openssl/sha.h>

#include "sdk/transaction/transaction.pb.h"

namespace qel {

std::string FinalizedContractExt::id(const sdk::metadata::Contract& contract) {
  const std::string& bytes = contract.transactions();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

protos::Result<std::vector<TransferInfo>, protos::DecodeError> FinalizedContractExt::transfer_info(
    const sdk::metadata::Contract& contract) {
  auto transfers =
      protos::decode<sdk::transaction::CreateLedgerTransfers>(contract.transactions());
  if (!transfers) return tl::unexpected(std::move(transfers.error()));
  std::vector<TransferInfo> out;
  for (const auto& transfer : transfers->transfers()) {
    // A transfer entry without a transfer body has no steps, so it is skipped rather than
    // producing zero-valued entries.
    if (!transfer.has_transfer()) continue;
    for (const auto& step : transfer.transfer().transfer_steps()) {
      // ledger_id and nonce are copied into every step's entry, so a transfer with three steps
      // gives three entries that share them.
      out.push_back(TransferInfo{transfer.ledger_id(), HexBytes{step.from_account_id()},
                                 HexBytes{step.to_account_id()}, step.amount(),
                                 transfer.nonce()});
    }
  }
  return out;
}

}  // namespace qel
