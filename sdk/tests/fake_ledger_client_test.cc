// The fake client answers as a transport does, so tests written against it hold for the real
// transports: the same order of checks.

#include <gtest/gtest.h>

#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

TEST(FakeLedgerClient, SignerIsCheckedBeforeTheFilter) {
  const auto refused_filter = [] {
    return PageBuilder(NameOrOwnerFilter{NameOrOwnerFilter::PublicName{"x"}});
  };
  auto anonymous = fixed_client(std::nullopt);
  auto without_signer = anonymous->list_account_sets(refused_filter());
  ASSERT_FALSE(without_signer);
  EXPECT_EQ(without_signer.error().kind(), QelError::Kind::NoSigner);

  auto signed_in = fixed_client(key_signer(sdk::transaction::Signature::ED25519));
  auto bad_filter = signed_in->list_account_sets(refused_filter());
  ASSERT_FALSE(bad_filter);
  EXPECT_EQ(bad_filter.error().kind(), QelError::Kind::InvalidTransaction);
  EXPECT_TRUE(anonymous->calls().empty());
  EXPECT_TRUE(signed_in->calls().empty());
}

}  // namespace
}  // namespace qel::test_support
