// One-line descriptions of transfer-step metadata.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/metadata.h"
#include "sdk/src/types/as_metadata.h"
#include "wire_builders.h"

namespace qel {
namespace {

namespace meta = sdk::metadata;

// Packs a record under exactly the bare type URL given, so each case pins the URL that describe
// has to match.
google::protobuf::Any item(std::string_view url, const google::protobuf::Message& record) {
  return protos::pack_metadata(url, record);
}

// Builds an Any from a URL and raw bytes without encoding any record, so cases can carry URLs and
// values that no record type would produce, such as bytes that fail to decode or an empty value.
google::protobuf::Any raw(std::string url, std::string value) {
  google::protobuf::Any any;
  any.set_type_url(std::move(url));
  any.set_value(std::move(value));
  return any;
}

TEST(AsMetadataTest, EveryKindAndTheUnknown) {
  meta::Withdraw withdraw;
  withdraw.set_bank_account_id("DE01");
  meta::Deposit deposit;
  deposit.set_bank_account_id("FR02");
  meta::Attachment attachment;
  attachment.set_object_id("obj-9");
  attachment.set_type(meta::Attachment::IMAGE);
  meta::Contract three;
  // The endorsements stay empty because only their count reaches the text, here "Contract with 3
  // endorsments".
  for (int i = 0; i < 3; ++i) three.add_endorsements();
  meta::SelfTransfer self;
  self.set_from_account_name("savings");
  self.set_to_account_name("checking");
  meta::OfflineTransfer offline;
  offline.set_input(12);
  meta::Memo bad_utf8;

  struct Case {
    std::string_view name;
    google::protobuf::Any item;
    std::string_view want;
  };
  // The expectations show that matching is on the whole type URL. A prefixed URL, an empty URL and
  // a record name with no description all give "Unknown", and so does "TokenWithdraw", while
  // "OfflineToken" gives "Tokenization". A value that fails to decode, like the malformed Fee or
  // the non-UTF-8 Memo, also falls back to "Unknown". An empty value decodes to defaults, as
  // "Offline payment from 0" shows.
  const Case k_cases[] = {
      {"memo", protos::any(protos::memo("rent")), "Memo: rent"},
      {"empty memo", protos::any(protos::memo("")), "Memo: "},
      {"fee", item("qel.sdk.metadata.Fee", meta::Fee()), "Fee"},
      {"fee with unknown fields", raw("qel.sdk.metadata.Fee", test_support::unhex("0801")), "Fee"},
      {"fee with malformed bytes", raw("qel.sdk.metadata.Fee", test_support::unhex("0a05")),
       "Unknown"},
      {"withdraw", item("qel.sdk.metadata.Withdraw", withdraw), "Withdraw DE01"},
      {"deposit", item("qel.sdk.metadata.Deposit", deposit), "Deposit FR02"},
      {"attachment", item("qel.sdk.metadata.Attachment", attachment), "Attachment: obj-9"},
      {"contract, none", protos::any(meta::Contract()), "Contract with 0 endorsments"},
      {"contract, three", protos::any(three), "Contract with 3 endorsments"},
      {"self", item("qel.sdk.metadata.SelfTransfer", self),
       "Self transfer from savings to checking"},
      {"rebalance", item("qel.sdk.metadata.RebalanceTransfer", meta::RebalanceTransfer()),
       "Rebalance transfer"},
      {"token withdraw", raw("qel.sdk.metadata.OfflineToken", ""), "Tokenization"},
      {"token withdraw by its own name", raw("qel.sdk.metadata.TokenWithdraw", ""), "Unknown"},
      {"offline", protos::any(offline), "Offline payment from 12"},
      {"offline input 0", raw("qel.sdk.metadata.OfflineTransfer", ""), "Offline payment from 0"},
      {"prefixed url", raw("type.googleapis.com/qel.sdk.metadata.Fee", ""), "Unknown"},
      {"empty url", raw("", ""), "Unknown"},
      {"other metadata record", raw("qel.sdk.metadata.PaymentRequest", ""), "Unknown"},
      {"endorsement", raw("qel.sdk.metadata.Endorsement", ""), "Unknown"},
      {"memo not UTF-8", raw("qel.sdk.metadata.Memo", test_support::unhex("0a01ff")), "Unknown"},
  };
  for (const auto& c : k_cases) {
    // All cases share one EXPECT, so the trace puts the case name on any failure.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AsMetadata::describe(c.item), c.want);
  }
}

}  // namespace
}  // namespace qel
