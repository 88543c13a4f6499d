#pragma once

// Descriptions of the wire records whose debug texts reach users (dry runs of migration files,
// directory answers, ledger refusals) and of the batch-file form of a commit-threshold tier.
// They describe the generated records through their accessors, so the debug form and the
// reader work on them like on any other record.

#include <cstdint>
#include <string>

#include "directory/api.pb.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/value_writer.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel {

// The camel-case debug name of an enum value's schema name (INSUFFICIENT_BALANCE gives
// InsufficientBalance), or empty when the number names no value.
std::string transaction_error_code_debug_name(std::int32_t number);
std::string alias_type_debug_name(std::int32_t number);

// The number of a TransactionError code as stored: shown by its debug name, or the bare
// signed number when it names no value.
struct ErrorCodeNumber {
  std::int32_t value = 0;
};
// The debug name, or the number in decimal when it names no value.
std::string error_code_text(const ErrorCodeNumber& code);
// A debug name or a signed decimal number; "unknown error code {text}" otherwise.
TextResult<ErrorCodeNumber> error_code_from_text(std::string_view text);
// The debug form: error_code_text unquoted.
Status error_code_debug(const ErrorCodeNumber& code, ValueWriter& w);

constexpr auto describe(Tag<ErrorCodeNumber>) {
  return as_text<ErrorCodeNumber>("an error code", error_code_text, error_code_from_text,
                                  error_code_debug);
}

// A tier: "min_amount" then "min_commits", both required; or a list of the two values.
constexpr auto describe(Tag<sdk::transaction::CommitThreshold>) {
  using T = sdk::transaction::CommitThreshold;
  return record(
      "CommitThreshold",
      field<T, std::uint64_t>(
          "min_amount", [](const T& t) { return t.min_amount(); },
          [](T& t, std::uint64_t v) { t.set_min_amount(v); }),
      field<T, std::uint32_t>(
          "min_commits", [](const T& t) { return t.min_commits(); },
          [](T& t, std::uint32_t v) { t.set_min_commits(v); }));
}

// A ledger refusal: its code by name, then its message.
constexpr auto describe(Tag<sdk::transaction::TransactionError>) {
  using T = sdk::transaction::TransactionError;
  return record(
      "TransactionError",
      field<T, ErrorCodeNumber>(
          "code", [](const T& t) { return ErrorCodeNumber{static_cast<std::int32_t>(t.code())}; },
          [](T& t, ErrorCodeNumber v) {
            t.set_code(static_cast<sdk::transaction::TransactionError_Code>(v.value));
          }),
      field<T, std::string>(
          "message", [](const T& t) -> const std::string& { return t.message(); },
          [](T& t, std::string v) { t.set_message(std::move(v)); }));
}

// A directory's ledger entry: its operator and URL.
constexpr auto describe(Tag<directory::Ledger>) {
  using T = directory::Ledger;
  return record(
      "Ledger",
      field<T, std::string>(
          "operator", [](const T& t) -> const std::string& { return t.operator_(); },
          [](T& t, std::string v) { t.set_operator_(std::move(v)); }),
      field<T, std::string>(
          "url", [](const T& t) -> const std::string& { return t.url(); },
          [](T& t, std::string v) { t.set_url(std::move(v)); }));
}

// The directory's answer to an upload request: the presigned URL, the object id and its URL.
constexpr auto describe(Tag<directory::ObjectUrlResponse>) {
  using T = directory::ObjectUrlResponse;
  return record(
      "ObjectUrlResponse",
      field<T, std::string>(
          "presigned_url", [](const T& t) -> const std::string& { return t.presigned_url(); },
          [](T& t, std::string v) { t.set_presigned_url(std::move(v)); }),
      field<T, std::string>(
          "object_id", [](const T& t) -> const std::string& { return t.object_id(); },
          [](T& t, std::string v) { t.set_object_id(std::move(v)); }),
      field<T, std::string>(
          "url", [](const T& t) -> const std::string& { return t.url(); },
          [](T& t, std::string v) { t.set_url(std::move(v)); }));
}

}  // namespace qel
