#include "tests/ledger/signed_requests.h"

#include <mutex>
#include <unordered_set>

#include "protos/src/transaction_error.h"
#include "protos/src/verify.h"

namespace qel::test_support::ledger {
namespace {

// Envelopes whose signature verified, by their exact bytes. Verifying costs more than the rest
// of a query's answer; a client that sends the very same signed request again (a benchmark, a
// test that polls) gets the same verdict without it. Any other bytes are verified in full, and
// refusals are never kept. Bounded: it starts over when full.
class VerifiedEnvelopes {
 public:
  bool contains(const std::string& key) {
    std::lock_guard lock(mutex_);
    return keys_.contains(key);
  }
  void add(std::string key) {
    std::lock_guard lock(mutex_);
    if (keys_.size() >= k_capacity) keys_.clear();
    keys_.insert(std::move(key));
  }

 private:
  static constexpr std::size_t k_capacity = 4096;
  std::mutex mutex_;
  std::unordered_set<std::string> keys_;
};

VerifiedEnvelopes& verified_envelopes() {
  static VerifiedEnvelopes envelopes;
  return envelopes;
}

// Every byte the verdict depends on, each field behind its length so no two envelopes meet.
std::string verdict_key(const sdk::RequestEnvelope& envelope) {
  const auto& signature = envelope.signature();
  std::string key = std::to_string(static_cast<int>(signature.algorithm()));
  for (const std::string* part : {&signature.public_key(), &signature.signature(),
                                  &envelope.payload()}) {
    key += ':' + std::to_string(part->size()) + ':' + *part;
  }
  return key;
}

}  // namespace

Outcome check_signature(const sdk::RequestEnvelope& envelope) {
  std::string key = verdict_key(envelope);
  if (verified_envelopes().contains(key)) return {};
  // An envelope without a signature is checked like an empty one, and fails like one.
  auto verified = protos::verify(envelope.signature(), envelope.payload());
  if (verified) verified_envelopes().add(std::move(key));
  return verified;
}

grpc::Status refused_signature(const TransactionError& error) {
  return {grpc::StatusCode::UNAUTHENTICATED, protos::user_message(error)};
}

}  // namespace qel::test_support::ledger
