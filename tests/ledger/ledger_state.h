#pragma once

// Everything the test ledger knows, in memory: accounts, the log of finalized transactions,
// transfers with their commits, the document store, the counters and the open observations.
// One mutex (held by the caller, TestLedger) guards all of it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "directory/api.pb.h"
#include "sdk/api.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/ledger/document_store.h"
#include "tests/ledger/refusal.h"
#include "tests/ledger/subscriptions.h"

namespace qel::test_support::ledger {

// One ledger account.
struct Account {
  std::string id;         // 16 bytes; the layout tells root, issuance level or leaf
  std::string parent_id;  // empty for a root
  bool frozen = false;
  std::optional<sdk::transaction::Instrument> instrument;
  std::uint64_t balance = 0;         // leaves hold balances
  std::uint64_t issued_balance = 0;  // issuance accounts issue into their descendants
  std::uint64_t locked_balance = 0;  // reserved by active settlement locks, part of `balance`
  std::uint64_t balance_limit = 0;   // 0: none
  std::uint64_t issuance_limit = 0;  // 0: unlimited
  std::uint32_t min_commits = 0;     // 0: one commit
  std::vector<sdk::transaction::CommitThreshold> commit_thresholds;
  std::uint32_t next_level_index = 0;
  std::uint64_t next_leaf_index = 0;
  std::uint64_t non_leaf_children = 0;
  std::uint64_t leaf_children = 0;

  // True for a root or an issuance level; false for a leaf.
  bool is_issuance() const;
};

// A transfer started by initiate_transfer that waits for its commits.
struct PendingTransfer {
  sdk::transaction::CreateTransfer transfer;
  std::set<std::string> accepted_by;  // public keys of the distinct accepting signers
};

// A settlement lock on part of one account's balance.
struct SettlementLock {
  enum class State { Active, Released, Redeemed };
  std::string cycle_id;
  std::string account_id;
  std::uint64_t amount = 0;
  State state = State::Active;
};

// The signed transaction being executed.
struct Submission {
  const sdk::transaction::TransactionRequestPayload& payload;
  const sdk::transaction::Signature& signature;
  std::uint64_t tx_id;
  std::uint64_t timestamp;  // microseconds since the epoch
};

// The directory of ledgers, aliases and stored objects.
struct DirectoryRecords {
  std::vector<directory::Ledger> ledgers;
  std::map<std::string, directory::Alias> aliases;  // by handle
  std::set<std::string> objects;                    // ids of the objects handed out
  std::uint64_t next_object = 1;
  std::string object_base_url = "http://127.0.0.1/objects/";
};

struct LedgerState {
  using Locks = std::map<std::string, SettlementLock>;  // by lock id

  std::map<std::string, Account> accounts;
  std::uint32_t next_root_index = 0;
  std::vector<sdk::FinalizedTransaction> log;  // transaction id = position + 1
  std::map<std::uint64_t, std::string> signer_keys;  // each transaction's signer's public key
  std::map<std::uint64_t, sdk::transaction::FinalizedTransfer> transfers;
  std::map<std::uint64_t, PendingTransfer> pending;
  DocumentStore documents;
  Locks locks;
  sdk::TransactionMetrics metrics;
  std::set<std::pair<std::string, std::uint64_t>> used_nonces;  // (public key, nonce)
  bool replay_protection = true;
  Subscriptions subscriptions;
  std::chrono::milliseconds stream_lifetime{std::chrono::hours(1)};  // observations end after it
  DirectoryRecords directory;
  std::set<std::string> redeemed_tokens;  // the ids of redeemable tokens redeemed so far
  std::string offline_public_key;  // Ed25519, 32 bytes
  std::string offline_secret_key;  // libsodium's 64-byte form
  std::function<std::uint64_t()> now_micros;

  // The id the next finalized transaction gets.
  std::uint64_t next_tx_id() const { return log.size() + 1; }
  // The account, or nothing.
  Account* find_account(std::string_view id);
  // The finalized transaction with `tx_id`, or nothing.
  const sdk::FinalizedTransaction* find_transaction(std::uint64_t tx_id) const;
};

// The account ids a transaction touches: transfer ends, the account of a setting, the created
// account, an action's sender and target.
std::vector<std::string> involved_accounts(const sdk::FinalizedTransaction& transaction);

}  // namespace qel::test_support::ledger
