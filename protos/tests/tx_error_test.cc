/*
 * Tests tx_error, which turns a TransactionResponse into a Result. A response whose error field is
 * absent comes back whole as success. One whose error field is present becomes a failure holding
 * only that TransactionError. Presence alone decides: an error decoded from zero bytes still
 * fails, with code UNKNOWN.
 */
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/transaction_error.h"
#include "protos/src/tx_error.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using sdk::transaction::TransactionError;
using sdk::transaction::TransactionResponse;
using qel::test_support::from_hex;

TEST(TxError, ResponseWithoutErrorIsSuccessWhateverItHolds) {
  TransactionResponse zero;
  auto result = tx_error(zero);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->tx_id(), 0u);

  TransactionResponse created;
  created.set_tx_id(42);
  created.set_account_created(std::string(16, '\x01'));
  created.mutable_token()->mutable_data()->set_value(7);
  result = tx_error(created);
  ASSERT_TRUE(result);
  // Comparing encodings shows that every field set on the response comes through unchanged.
  EXPECT_EQ(encode(*result), encode(created));
}

TEST(TxError, PresentErrorIsFailureAndDropsTheRest) {
  TransactionResponse refused;
  refused.set_tx_id(42);
  refused.mutable_token()->mutable_data()->set_value(7);
  refused.mutable_error()->set_code(TransactionError::INSUFFICIENT_BALANCE);
  refused.mutable_error()->set_message(" short by 3 ");
  const auto result = tx_error(refused);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), TransactionError::INSUFFICIENT_BALANCE);
  // The stored message keeps its spaces. Only user_message trims them.
  EXPECT_EQ(result.error().message(), " short by 3 ");
  EXPECT_EQ(user_message(result.error()), "short by 3");
}

TEST(TxError, EmptyErrorOnTheWireIsStillFailure) {
  // tx_id 5, then field 2 with length 0.
  const auto response = decode<TransactionResponse>(from_hex("0805 1200"));
  ASSERT_TRUE(response) << response.error().to_string();
  const auto result = tx_error(*response);
  ASSERT_FALSE(result);
  // An empty error field carries code 0, which reads as UNKNOWN, and no message.
  EXPECT_EQ(result.error().code(), TransactionError::UNKNOWN);
  EXPECT_EQ(result.error().message(), "");
  EXPECT_EQ(user_message(result.error()), "unknown error");
}

}  // namespace
}  // namespace qel::protos
