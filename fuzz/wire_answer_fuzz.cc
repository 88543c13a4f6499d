// The ledger's answers as the client reads them: the first byte picks the answer record, the
// rest is its wire bytes. The strict decoder either refuses them or yields a record that encodes
// to bytes it decodes again to an equal record (maps compare as sets: their entries are written
// in no fixed order); then the record goes through the same conversions and printers as a
// command's answer would.

#include <array>
#include <string>

#include <google/protobuf/util/message_differencer.h>

#include "directory/api.pb.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/print_all.h"
#include "protos/src/codec.h"
#include "protos/src/transaction_error.h"
#include "protos/src/tx_error.h"
#include "sdk/api.pb.h"
#include "sdk/metadata.pb.h"
#include "sdk/src/contract/contract_transfers.h"
#include "sdk/src/types/account.h"
#include "sdk/src/types/account_info.h"
#include "sdk/src/types/account_metadata.h"
#include "sdk/src/types/account_set.h"
#include "sdk/src/types/account_update.h"
#include "sdk/src/types/action.h"
#include "sdk/src/types/bank.h"
#include "sdk/src/types/convert_list.h"
#include "sdk/src/types/role.h"
#include "sdk/src/types/role_binding.h"
#include "sdk/src/types/transaction.h"
#include "sdk/src/types/transaction_metrics.h"
#include "sdk/src/types/transfer.h"
#include "sdk/src/types/wire_debug.h"

namespace {

using qel::fuzz::check;
using qel::fuzz::print_all;

// Decodes `bytes` as M; a decoded record must survive an encode and a second decode unchanged.
template <class M>
std::optional<M> decode_checked(std::string_view bytes) {
  // The strict decode must either yield a record or refuse it with a reason that prints as
  // non-empty text.
  auto record = qel::protos::decode<M>(bytes);
  if (!record) {
    check(!record.error().to_string().empty(), "a refusal says why");
    return std::nullopt;
  }
  const std::string encoded = qel::protos::encode(*record);
  // The size that encoded_len predicts must match the bytes that encode actually writes.
  check(encoded.size() == qel::protos::encoded_len(*record), "encoded length");
  auto again = qel::protos::decode<M>(encoded);
  check(again.has_value(), "an encoded record decodes");
  // Compares the second decode with the first record, not the re-encoded bytes with the input.
  check(google::protobuf::util::MessageDifferencer::Equals(*again, *record),
        "decode and encode agree");
  return std::move(*record);
}

// Converts with T::try_from and prints what converted.
template <class T, class Wire>
void convert(Wire wire) {
  // A failed conversion is dropped silently; only a value that converted is printed.
  if (auto value = T::try_from(std::move(wire))) print_all(*value);
}

template <class T, class Range>
void convert_list(Range wire) {
  // Converts the whole repeated field in one call and prints the list only when every entry goes
  // through try_from_list.
  if (auto values = qel::try_from_list<T>(std::move(wire))) print_all(*values);
}

// Converts without printing: the records that commands turn into their own before printing.
template <class T, class Wire>
void convert_only(Wire wire) {
  (void)T::try_from(std::move(wire));
}

// A committed transaction read as each record a stream or a read may make of it.
void convert_transaction(const qel::sdk::FinalizedTransaction& wire) {
  // Each call takes its own copy of the const record, because convert takes its wire argument by
  // value.
  convert<qel::Transaction>(wire);
  convert<qel::Transfer>(wire);
  convert<qel::Action>(wire);
  convert<qel::AccountUpdate>(wire);
}

template <class M, class Read>
void answer(std::string_view bytes, Read read) {
  // The reader sees only records that have passed the round trip in decode_checked; it takes the
  // record by value, so moving fields out of it is allowed.
  if (auto record = decode_checked<M>(bytes)) read(std::move(*record));
}

namespace sdk = qel::sdk;
namespace tx = qel::sdk::transaction;

using Reader = void (*)(std::string_view);
// Captureless lambdas convert to plain function pointers. The first input byte modulo 24 picks the
// slot, so the declared size must equal the number of lambdas: a spare slot would hold a null
// pointer that the dispatch calls. Reordering the entries changes which reader a given first byte
// reaches.
constexpr std::array<Reader, 24> k_readers = {
    [](std::string_view b) {
      answer<tx::FinalizedTransfer>(b, [](auto m) { convert<qel::Transfer>(std::move(m)); });
    },
    [](std::string_view b) {
      // Moves the repeated field out of the reader's own copy of the response.
      answer<tx::FinalizedTransfers>(
          b, [](auto m) { convert_list<qel::Transfer>(std::move(*m.mutable_transfers())); });
    },
    [](std::string_view b) {
      answer<tx::IndexedAccount>(b, [](auto m) { convert<qel::Account>(std::move(m)); });
    },
    [](std::string_view b) {
      answer<sdk::model::AccountMetadata>(
          b, [](auto m) { convert<qel::AccountMetadata>(std::move(m)); });
    },
    [](std::string_view b) {
      // Account info is only converted, never printed.
      answer<sdk::model::AccountInfo>(b, [](auto m) { convert_only<qel::AccountInfo>(std::move(m)); });
    },
    [](std::string_view b) {
      answer<sdk::ListAccountMetadataResponse>(b, [](auto m) {
        convert_list<qel::AccountMetadata>(std::move(*m.mutable_accounts()));
      });
    },
    [](std::string_view b) {
      answer<sdk::FinalizedTransactions>(b, [](auto m) {
        // Each transaction in the list is read the same four ways as a single one.
        for (const auto& t : m.transactions()) convert_transaction(t);
      });
    },
    [](std::string_view b) {
      answer<sdk::FinalizedTransaction>(b, [](auto m) { convert_transaction(m); });
    },
    [](std::string_view b) {
      answer<tx::Action>(b, [](auto m) { convert<qel::Action>(std::move(m)); });
    },
    [](std::string_view b) {
      answer<tx::Actions>(
          b, [](auto m) { convert_list<qel::Action>(std::move(*m.mutable_actions())); });
    },
    [](std::string_view b) { answer<sdk::ChainInfo>(b, [](auto) {}); },
    [](std::string_view b) {
      answer<sdk::GroupedFinalizedTransactions>(b, [](auto m) {
        // Converts the grouped response as one value and prints the groups only when that
        // conversion succeeds.
        if (auto groups = qel::Transaction::try_from_groups(std::move(m))) print_all(*groups);
      });
    },
    [](std::string_view b) {
      answer<sdk::model::AccountSet>(b, [](auto m) { convert<qel::AccountSet>(std::move(m)); });
    },
    [](std::string_view b) {
      answer<sdk::ListAccountSetsResponse>(b, [](auto m) {
        convert_list<qel::AccountSet>(std::move(*m.mutable_account_sets()));
      });
    },
    [](std::string_view b) {
      answer<sdk::RoleBinding>(b, [](auto m) { convert_only<qel::RoleBinding>(std::move(m)); });
    },
    [](std::string_view b) {
      // Role bindings and roles are converted as lists, and the result is discarded.
      answer<sdk::ListRoleBindingsResponse>(b, [](auto m) {
        (void)qel::try_from_list<qel::RoleBinding>(std::move(*m.mutable_role_bindings()));
      });
    },
    [](std::string_view b) {
      answer<sdk::ListRolesResponse>(
          b, [](auto m) { (void)qel::try_from_list<qel::Role>(std::move(*m.mutable_roles())); });
    },
    [](std::string_view b) {
      // Metrics are printed as the wire record itself, with no conversion.
      answer<sdk::TransactionMetrics>(b, [](auto m) { print_all(m); });
    },
    [](std::string_view b) {
      answer<sdk::ListBanksResponse>(
          b, [](auto m) { convert_list<qel::Bank>(std::move(*m.mutable_banks())); });
    },
    [](std::string_view b) {
      answer<sdk::model::Bank>(b, [](auto m) { convert<qel::Bank>(std::move(m)); });
    },
    [](std::string_view b) {
      answer<tx::TransactionResponse>(b, [](auto m) {
        // Only a response that tx_error turns into an error reaches the message and the printer; a
        // success is ignored.
        if (auto refused = qel::protos::tx_error(std::move(m)); !refused) {
          (void)qel::protos::user_message(refused.error());
          print_all(refused.error());
        }
      });
    },
    [](std::string_view b) {
      answer<sdk::BulkTransactionsResponse>(b, [](auto m) {
        for (const auto& r : m.responses()) {
          // Only entries that carry an error are turned into user messages.
          if (r.has_error()) (void)qel::protos::user_message(r.error());
        }
      });
    },
    [](std::string_view b) {
      answer<qel::directory::ListLedgersResponse>(b, [](auto m) {
        // Ledgers are printed as the directory's wire records.
        for (const auto& ledger : m.ledgers()) print_all(ledger);
      });
    },
    [](std::string_view b) {
      answer<sdk::metadata::Contract>(b, [](auto m) {
        (void)qel::FinalizedContractExt::id(m);
        // The id is computed and discarded; the transfer steps are printed when they can be read.
        if (auto steps = qel::FinalizedContractExt::transfer_info(m)) print_all(*steps);
      });
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty input has no selector byte.
  if (size == 0) return 0;
  // The remaining size - 1 bytes, possibly none, are the answer body.
  k_readers[data[0] % k_readers.size()](qel::fuzz::as_text(data + 1, size - 1));
  return 0;
}
