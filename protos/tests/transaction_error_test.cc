/*
 * Checks how a TransactionError's code number and optional message are read. code() maps each
 * named number to its enum value and any other int32 to UNKNOWN. fixed_text gives each named
 * number its display text. user_message prefers the message, trimmed of white space at its ends,
 * and falls back to that text when nothing is left. error_of builds the records for all four
 * tests. It stores any int32 in the code field through a cast, and the raw number can still be
 * read back afterwards.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "protos/src/transaction_error.h"

namespace qel::protos {
namespace {

using sdk::transaction::TransactionError;

// The message defaults to empty, so callers that pass only a number exercise the fallback to the
// code's fixed text.
TransactionError error_of(std::int32_t code_number, std::string message = "") {
  TransactionError error;
  error.set_code(static_cast<TransactionError::Code>(code_number));
  error.set_message(std::move(message));
  return error;
}

TEST(TransactionErrorCode, EveryNamedCodeHasItsFixedText) {
  struct Case {
    std::int32_t number;
    TransactionError::Code code;
    std::string_view text;
  };
  // Each row ties one wire number to its enum name and its exact text. Numbers missing from the
  // table, such as 9 and 13 to 19, must read as UNKNOWN, which the next test checks.
  constexpr Case k_cases[] = {
      {0, TransactionError::UNKNOWN, "unknown error"},
      {1, TransactionError::UNIMPLEMENTED, "unimplemented"},
      {2, TransactionError::NOT_FOUND, "not found"},
      {3, TransactionError::ALREADY_EXISTS, "already exists"},
      {4, TransactionError::UNAUTHORIZED, "unauthorized"},
      {5, TransactionError::BAD_REQUEST, "bad request"},
      {6, TransactionError::INVALID_REQUEST_TYPE, "invalid request type"},
      {7, TransactionError::INVALID_ACCOUNT_ID, "invalid account id"},
      {8, TransactionError::INVALID_TRANSFER, "invalid transfer"},
      {10, TransactionError::MESSAGE_TOO_LARGE, "request is too large"},
      {11, TransactionError::INVALID_SIGNATURE, "invalid request signature"},
      {12, TransactionError::VERIFICATION_FAILED, "verification failed"},
      {20, TransactionError::REPLAY_PROTECTION, "request rejected by replay protection"},
      {21, TransactionError::INVALID_EXPRESSION, "invalid expression"},
      {22, TransactionError::INCORRECT_TYPE, "incorrect value type"},
      {23, TransactionError::ACCOUNT_FROZEN, "account is frozen"},
      {24, TransactionError::UNMODIFIED_STATE, "request would not change state"},
      {25, TransactionError::INSUFFICIENT_BALANCE, "insufficient balance"},
      {26, TransactionError::BALANCE_OVERFLOW, "balance overflow"},
      {27, TransactionError::ACCOUNT_DEPTH_EXCEEDED, "account depth limit exceeded"},
      {28, TransactionError::HOLDING_LIMIT_EXCEEDED, "holding balance limit exceeded"},
      {29, TransactionError::ISSUANCE_LIMIT_EXCEEDED, "issuance limit exceeded"},
      {30, TransactionError::INVALID_TARGET, "invalid target"},
      {40, TransactionError::DISPLAY_CODE_CONFLICT, "display code already in use"},
      {41, TransactionError::INVALID_DISPLAY_CODE, "invalid display code"},
      {42, TransactionError::INSUFFICIENT_AVAILABLE_BALANCE, "insufficient available balance"},
      {43, TransactionError::LOCK_NOT_FOUND, "lock not found"},
      {44, TransactionError::INVALID_LOCK_STATE, "invalid lock state"},
      {45, TransactionError::DUPLICATE_LOCK_ID, "duplicate lock id"},
      {46, TransactionError::INTERNAL, "internal error"},
      {47, TransactionError::COMMIT_ALREADY_RECORDED, "commit already recorded"},
  };
  for (const auto& c : k_cases) {
    // Tags any failure with the number being checked, since every row runs the same three
    // expectations.
    SCOPED_TRACE(c.number);
    const TransactionError error = error_of(c.number);
    EXPECT_EQ(code(error), c.code);
    // fixed_text takes the bare number rather than a record, so it is checked on its own.
    // user_message, given an empty message, must fall back to the same text.
    EXPECT_EQ(fixed_text(c.number), c.text);
    EXPECT_EQ(user_message(error), c.text);
  }
}

TEST(TransactionErrorCode, UnnamedNumbersReadAsUnknown) {
  // Covers the gaps between named ranges, numbers just past the last named one, large values, the
  // int32 extremes and negatives. -46 checks that negating a named number does not make it read as
  // that name.
  constexpr std::int32_t k_numbers[] = {9,  13, 14, 15, 16, 17,  18,   19,        31,
                                        35, 39, 48, 49, 99, 127, 1000, INT32_MAX, -1,
                                        -46, INT32_MIN};
  for (std::int32_t number : k_numbers) {
    SCOPED_TRACE(number);
    const TransactionError error = error_of(number);
    // Reading the code as UNKNOWN does not overwrite the stored number, as the check after this
    // one shows.
    EXPECT_EQ(code(error), TransactionError::UNKNOWN);
    EXPECT_EQ(user_message(error), "unknown error");
    // The number itself is kept for whoever shows it.
    EXPECT_EQ(static_cast<std::int32_t>(error.code()), number);
  }
}

TEST(TransactionErrorUserMessage, TrimsWhiteSpaceAtTheEndsOnly) {
  struct Case {
    std::string_view message;
    std::string_view want;
  };
  // Rows pair a raw message with what user_message must return for an INSUFFICIENT_BALANCE record.
  // When the trim leaves nothing, the result is that code's fixed text.
  const Case k_cases[] = {
      {"", "insufficient balance"},
      {" \t\r\n\v\f", "insufficient balance"},
      // U+00A0, U+2003, U+3000 and U+0085 are white space too.
      {"\xC2\xA0\xE2\x80\x83\xE3\x80\x80\xC2\x85", "insufficient balance"},
      {"  not enough\tfunds \n", "not enough\tfunds"},
      {"\xE2\x80\x83" "balance 3\xE3\x80\x80", "balance 3"},
      {"inner  space", "inner  space"},
      // Zero-width space (U+200B) is not white space.
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},
      // Bytes that are not UTF-8 stop the trimming but are kept.
      {" \xFF ", "\xFF"},
      {"\x80", "\x80"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.message);
    // The enum value converts to error_of's int32 parameter. The first three rows show that a
    // message made only of white space, ASCII or Unicode, counts as absent.
    EXPECT_EQ(user_message(error_of(TransactionError::INSUFFICIENT_BALANCE, std::string(c.message))),
              c.want);
  }
}

TEST(TransactionErrorUserMessage, MessageWinsOverCodeButCodeStillReads) {
  // The message replaces the code's text, yet code() still reports ALREADY_EXISTS for number 3.
  const TransactionError error = error_of(3, "role already exists");
  EXPECT_EQ(user_message(error), "role already exists");
  EXPECT_EQ(code(error), TransactionError::ALREADY_EXISTS);
  EXPECT_EQ(user_message(error_of(46)), "internal error");
  EXPECT_EQ(user_message(error_of(10)), "request is too large");
  // A single space trims to nothing, so the unnamed code -1 falls back to the UNKNOWN text.
  EXPECT_EQ(user_message(error_of(-1, " ")), "unknown error");
}

}  // namespace
}  // namespace qel::protos
