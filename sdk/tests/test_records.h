/*
 * Declares small test records and gives each one a describe overload that names the record and
 * lists its fields in order, pairing each field name with a member pointer. The format writers and
 * readers can then walk any of these records generically. Between them the records cover numbers,
 * text, bools, optionals, lists, byte lists, maps, deep nesting, a unit-only enum choice, an empty
 * record and a std::variant choice. Each describe overload is selected by its Tag<T> argument.
 */
#pragma once

// Small described records covering every value kind the writers and readers know.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sdk/src/format/describe.h"
#include "sdk/src/format/write_value.h"

namespace qel::fixtures {

// A flat record of four numbers.
struct Metrics {
  // All four counters default to zero, so a default Metrics is described with every field at 0.
  std::uint64_t transfer_volume = 0;
  std::uint64_t transfer_count = 0;
  std::uint64_t transfer_errors = 0;
  std::uint64_t accounts_created = 0;
};
// The record is described under the name TransactionMetrics rather than the C++ name Metrics. The
// fields are listed in member order.
constexpr auto describe(Tag<Metrics>) {
  return record("TransactionMetrics", field("transfer_volume", &Metrics::transfer_volume),
                field("transfer_count", &Metrics::transfer_count),
                field("transfer_errors", &Metrics::transfer_errors),
                field("accounts_created", &Metrics::accounts_created));
}

// Used only as the optional last field of Account.
struct Issuance {
  std::uint64_t issued_balance = 0;
  std::uint64_t non_leaf_children = 0;
  std::uint64_t leaf_children = 0;
  std::uint64_t issuance_limit = 0;
};
constexpr auto describe(Tag<Issuance>) {
  return record("Issuance", field("issued_balance", &Issuance::issued_balance),
                field("non_leaf_children", &Issuance::non_leaf_children),
                field("leaf_children", &Issuance::leaf_children),
                field("issuance_limit", &Issuance::issuance_limit));
}

// Eight fields, the last an optional record.
struct Account {
  std::string id;
  std::uint64_t balance = 0;
  bool frozen = false;
  std::string code;
  std::string display_code;
  std::uint32_t decimals = 0;
  std::uint64_t balance_limit = 0;
  // Empty by default, so a default Account covers the absent case. A test has to set it to cover a
  // nested record.
  std::optional<Issuance> issuance;
};
constexpr auto describe(Tag<Account>) {
  return record("Account", field("id", &Account::id), field("balance", &Account::balance),
                field("frozen", &Account::frozen), field("code", &Account::code),
                field("display_code", &Account::display_code),
                field("decimals", &Account::decimals),
                field("balance_limit", &Account::balance_limit),
                field("issuance", &Account::issuance));
}

// A record with a list field.
struct AccountSet {
  std::string id;
  std::string owner;
  // A list of texts; an empty vector is still a valid value for this field.
  std::vector<std::string> accounts;
};
constexpr auto describe(Tag<AccountSet>) {
  return record("AccountSet", field("id", &AccountSet::id), field("owner", &AccountSet::owner),
                field("accounts", &AccountSet::accounts));
}

// Records nested five deep, past RON's pretty depth.
struct Level5 {
  std::string name;
  // Bytes are held as a list of uint8_t values rather than as a std::string.
  std::vector<std::uint8_t> payload;
};
struct Level4 {
  Level5 inner;
  std::uint32_t n = 0;
};
struct Level3 {
  Level4 inner;
};
struct Level2 {
  Level3 inner;
  // Depth also grows through this list, since each element is itself a Level3 holding Level4 and
  // Level5.
  std::vector<Level3> more;
};
struct Level1 {
  std::string label;
  Level2 inner;
};
// Each inner field refers to another described Level record, so describing Level1 reaches Level5
// through four nested records.
constexpr auto describe(Tag<Level5>) {
  return record("Level5", field("name", &Level5::name), field("payload", &Level5::payload));
}
constexpr auto describe(Tag<Level4>) {
  return record("Level4", field("inner", &Level4::inner), field("n", &Level4::n));
}
constexpr auto describe(Tag<Level3>) { return record("Level3", field("inner", &Level3::inner)); }
constexpr auto describe(Tag<Level2>) {
  return record("Level2", field("inner", &Level2::inner), field("more", &Level2::more));
}
constexpr auto describe(Tag<Level1>) {
  return record("Level1", field("label", &Level1::label), field("inner", &Level1::inner));
}

// Pending is the first enumerator and also the default state of a Transfer.
enum class TransferState { Pending, Accepted, Rejected };
// A choice made only of unit members: each pairs a name with its enumerator and carries no data.
constexpr auto describe(Tag<TransferState>) {
  return choice("TransferState", unit("Pending", TransferState::Pending),
                unit("Accepted", TransferState::Accepted),
                unit("Rejected", TransferState::Rejected));
}

struct Step {
  std::string from_account;
  std::string to_account;
  std::uint64_t amount = 0;
};
constexpr auto describe(Tag<Step>) {
  return record("Step", field("from_account", &Step::from_account),
                field("to_account", &Step::to_account), field("amount", &Step::amount));
}

// A transfer-like record: enum, list of records, optional text, point in time.
struct Transfer {
  std::uint64_t tx_id = 0;
  std::string context_id;
  TransferState state = TransferState::Pending;
  std::vector<Step> steps;
  std::optional<std::string> memo;
  TimePoint timestamp;
};
constexpr auto describe(Tag<Transfer>) {
  return record("Transfer", field("tx_id", &Transfer::tx_id),
                field("context_id", &Transfer::context_id), field("state", &Transfer::state),
                field("steps", &Transfer::steps), field("memo", &Transfer::memo),
                field("timestamp", &Transfer::timestamp));
}

struct Heartbeat {};
// With no fields, there is no member pointer to take the type from, so empty_record is given
// Heartbeat explicitly.
constexpr auto describe(Tag<Heartbeat>) { return empty_record<Heartbeat>("Heartbeat"); }

struct AccountUpdate {
  std::uint64_t tx_id = 0;
  bool success = false;
};
constexpr auto describe(Tag<AccountUpdate>) {
  return record("AccountUpdate", field("tx_id", &AccountUpdate::tx_id),
                field("success", &AccountUpdate::success));
}

// A choice whose members carry a record, nothing, or named fields.
using Transaction = std::variant<Metrics, Heartbeat, AccountUpdate>;
// Each alternative names its variant member type as its template argument. The Metrics alternative
// is named Metrics here, while its record is described as TransactionMetrics.
constexpr auto describe(Tag<Transaction>) {
  return variant_choice<Transaction>("Transaction", newtype_alt<Metrics>("Metrics"),
                                     unit_alt<Heartbeat>("Heartbeat"),
                                     struct_alt<AccountUpdate>("AccountUpdate"));
}

// A record holding a map.
struct View {
  std::string id;
  // std::map keeps its keys sorted, so entries are visited in key order no matter what order a
  // test inserts them in.
  std::map<std::string, std::string> labels;
  std::map<std::string, std::uint64_t> counts;
};
constexpr auto describe(Tag<View>) {
  return record("View", field("id", &View::id), field("labels", &View::labels),
                field("counts", &View::counts));
}

// Texts that the writers must quote or escape.
struct Texts {
  std::vector<std::string> values;
};
constexpr auto describe(Tag<Texts>) { return record("Texts", field("values", &Texts::values)); }

}  // namespace qel::fixtures
