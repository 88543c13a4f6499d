/*
 * Tests the ledger's locks: a lock reserves part of an account's balance for a cycle, a release
 * frees it, and redeeming a cycle's locks pays the amount back to the issuer. Three helpers build
 * the transaction data for create, release and redeem. The fixture makes an issuing root and a
 * child of it holding 100. submit_code turns each submission into a code, so every step asserts
 * either acceptance (-1) or one exact refusal. Within a test the steps depend on the ledger state
 * the earlier steps left.
 */
#include <gtest/gtest.h>

#include "tests/ledger/tests/ledger_client.h"

namespace qel::test_support {
namespace {

using sdk::transaction::TransactionData;
using sdk::transaction::TransactionError;

// The reason is always "SETTLEMENT". The cycle id set here is the one a later redeem must name, or
// the redeem is refused.
TransactionData lock_data(const std::string& lock_id, const std::string& cycle_id,
                          const std::string& account, std::uint64_t amount) {
  TransactionData data;
  auto* lock = data.mutable_create_lock();
  lock->set_lock_id(lock_id);
  lock->set_cycle_id(cycle_id);
  lock->set_account_id(account);
  lock->set_amount(amount);
  lock->set_reason("SETTLEMENT");
  return data;
}

TransactionData release_data(const std::string& lock_id) {
  TransactionData data;
  data.mutable_release_lock()->set_lock_id(lock_id);
  return data;
}

// Builds a redeem with a single step. The tests show that the step's lock must belong to the named
// cycle and that the amount may not exceed what the lock holds: 61 against 60 is refused, 50 is
// accepted.
TransactionData redeem_data(const std::string& cycle_id, const std::string& lock_id,
                            const std::string& holder, const std::string& issuer,
                            std::uint64_t amount) {
  TransactionData data;
  auto* redeem = data.mutable_redeem_locks_for_cycle();
  redeem->set_cycle_id(cycle_id);
  auto* step = redeem->add_steps();
  step->set_lock_id(lock_id);
  step->set_holder_account_id(holder);
  step->set_issuance_account_id(issuer);
  step->set_amount(amount);
  return data;
}

// A root that issued 100 to alice.
class LocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty parent with true makes root an issuing root, and alice is its child. The 100 root
    // sends is newly issued, so it counts in root's issued balance.
    root = client.create_account("", true);
    alice = client.create_account(root, false);
    ASSERT_FALSE(alice.empty());
    auto issued = client.transfer(root, alice, 100);
    ASSERT_TRUE(issued && !issued->has_error());
  }

  // The code of the refusal of `data`; -1 when it was accepted.
  int submit_code(TransactionData data) {
    auto response = client.submit(std::move(data));
    // A missing response fails the test. -2 then keeps it apart from acceptance (-1) and from
    // every refusal code.
    EXPECT_TRUE(response);
    return response ? error_code(*response) : -2;
  }

  std::uint64_t available(const std::string& account) {
    // Available means the balance less what locks hold. After the first lock of 60 this is 100 -
    // 60 = 40.
    return ledger.indexed_account(account)->available_balance();
  }

  TestLedger ledger;
  LedgerClient client{ledger};
  std::string root, alice;
};

TEST_F(LocksTest, LockReservesAvailableBalanceOnceAndReleaseFreesIt) {
  EXPECT_EQ(submit_code(lock_data("l1", "c1", alice, 60)), -1);
  EXPECT_EQ(ledger.indexed_account(alice)->locked_balance(), 60u);
  EXPECT_EQ(available(alice), 40u);
  // Reusing a lock id is refused even with a different amount.
  EXPECT_EQ(submit_code(lock_data("l1", "c1", alice, 1)), TransactionError::DUPLICATE_LOCK_ID);
  // 41 exceeds the 40 left available.
  EXPECT_EQ(submit_code(lock_data("l2", "c1", alice, 41)),
            TransactionError::INSUFFICIENT_AVAILABLE_BALANCE);
  // A transfer cannot spend locked funds either: 50 against 40 available gets the same refusal as
  // a lock would.
  EXPECT_EQ(submit_code(transfer_data(alice, root, 50)),
            TransactionError::INSUFFICIENT_AVAILABLE_BALANCE);
  EXPECT_EQ(submit_code(lock_data("l3", "c1", std::string(16, '\x7f'), 1)),
            TransactionError::INVALID_ACCOUNT_ID);

  EXPECT_EQ(submit_code(release_data("l1")), -1);
  EXPECT_EQ(available(alice), 100u);
  // The lock still exists but is no longer active, so the refusal is a state error rather than
  // LOCK_NOT_FOUND.
  EXPECT_EQ(submit_code(release_data("l1")), TransactionError::INVALID_LOCK_STATE);
  EXPECT_EQ(submit_code(release_data("nope")), TransactionError::LOCK_NOT_FOUND);
}

TEST_F(LocksTest, RedeemPaysTheIssuerBackAndRefusesMismatchedSteps) {
  ASSERT_EQ(submit_code(lock_data("l1", "c1", alice, 60)), -1);
  // A lock of another cycle counts as a wrong state, not as a missing lock.
  EXPECT_EQ(submit_code(redeem_data("c2", "l1", alice, root, 60)),
            TransactionError::INVALID_LOCK_STATE);
  EXPECT_EQ(submit_code(redeem_data("c1", "l1", alice, root, 61)),
            TransactionError::INVALID_LOCK_STATE);
  EXPECT_EQ(submit_code(redeem_data("c1", "l9", alice, root, 1)), TransactionError::LOCK_NOT_FOUND);
  EXPECT_EQ(ledger.indexed_account(alice)->locked_balance(), 60u);  // refusals change nothing

  // Redeeming 50 of the 60 drops alice's balance to 50. Available also becomes 50, so the other 10
  // are no longer locked. Root's issued balance falls from 100 to 50. The lock ends, so a release
  // afterwards is refused.
  EXPECT_EQ(submit_code(redeem_data("c1", "l1", alice, root, 50)), -1);
  EXPECT_EQ(client.balance(alice), 50u);
  EXPECT_EQ(available(alice), 50u);
  EXPECT_EQ(ledger.indexed_account(root)->issuance().issued_balance(), 50u);
  EXPECT_EQ(submit_code(release_data("l1")), TransactionError::INVALID_LOCK_STATE);
}

}  // namespace
}  // namespace qel::test_support
