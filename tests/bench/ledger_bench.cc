// What one request costs the test ledger as its document store grows: document transactions
// (one insert each), gets and first pages of account metadata, each timed against an empty
// store and again once the store holds 100,000 documents, with the ratio of the two.
//
// The requests are made in this process over one channel, so that the figures are the
// ledger's and not a client's. Run by hand (scripts/bench-ledger.sh), not by ctest.

#include <chrono>
#include <cstdio>
#include <string>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/model/model.pb.h"
#include "tests/ledger/test_ledger.h"
#include "tests/ledger/tests/ledger_client.h"

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_requests = 2000;     // of each kind, at each size
constexpr int k_seeded = 100000;     // documents in the large store
constexpr int k_seed_chunk = 10000;  // documents per seeding list

// A 16-byte document id from a number, unique per `kind`.
std::string document_id(char kind, int n) {
  std::string id(16, '\0');
  id[0] = kind;
  for (int i = 0; i < 4; ++i) id[15 - i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return id;
}

sdk::model::AccountMetadata metadata(char kind, int n) {
  sdk::model::AccountMetadata document;
  document.set_id(document_id(kind, n));
  document.set_name("bench " + std::to_string(n));
  document.set_owner(std::string(32, '\x07'));
  return document;
}

// Microseconds per call of `request`, over k_requests calls numbered from `first`.
template <class Request>
double micros_each(int first, Request request) {
  const auto start = Clock::now();
  for (int i = first; i < first + k_requests; ++i) {
    if (!request(i)) {
      std::fprintf(stderr, "request %d failed\n", i);
      return -1;
    }
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / k_requests;
}

struct Figures {
  double insert;
  double get;
  double page;
};

// The three kinds of request, timed against the ledger as it stands; inserts are numbered
// from `first` so that every run adds documents of its own.
Figures time_requests(test_support::LedgerClient& client, int first) {
  Figures figures{};
  figures.insert = micros_each(first, [&](int i) {
    sdk::transaction::TransactionData data;
    *data.mutable_document_operations()->add_operations() = protos::insert(metadata('i', i));
    auto response = client.submit(std::move(data));
    return response && !response->has_error();
  });
  figures.get = micros_each(first, [&](int i) {
    sdk::transaction::GetAccountRequest request;
    request.set_id(document_id('i', i));
    return client.query.get_account_metadata(client.signer.envelope(request)).has_value();
  });
  figures.page = micros_each(first, [&](int) {
    sdk::ListAccountMetadataRequest request;
    request.mutable_page()->set_limit(10);
    return client.query.list_account_metadata(client.signer.envelope(request)).has_value();
  });
  return figures;
}

void print_row(const char* what, double empty, double full) {
  std::printf("  %-22s %8.1f us  %8.1f us  ratio %.2f\n", what, empty, full, full / empty);
}

}  // namespace
}  // namespace qel::bench

int main() {
  {
    // A warm-up on a ledger of its own, so that the measured one starts empty.
    qel::test_support::TestLedger warm_up;
    qel::test_support::LedgerClient warm_up_client(warm_up);
    qel::bench::time_requests(warm_up_client, 0);
  }
  qel::test_support::TestLedger ledger;
  qel::test_support::LedgerClient client(ledger);
  const qel::bench::Figures empty = qel::bench::time_requests(client, 0);

  for (int seeded = 0; seeded < qel::bench::k_seeded; seeded += qel::bench::k_seed_chunk) {
    qel::sdk::DocumentOperations operations;
    for (int n = seeded; n < seeded + qel::bench::k_seed_chunk; ++n) {
      *operations.add_operations() = qel::protos::insert(qel::bench::metadata('s', n));
    }
    if (!ledger.seed_documents(operations)) {
      std::fprintf(stderr, "seeding failed\n");
      return 1;
    }
  }
  const qel::bench::Figures full = qel::bench::time_requests(client, 2 * qel::bench::k_requests);

  std::printf("test ledger, %d requests of each kind, from 0 and from %d documents:\n",
              qel::bench::k_requests, qel::bench::k_seeded + qel::bench::k_requests);
  qel::bench::print_row("document transaction", empty.insert, full.insert);
  qel::bench::print_row("get account metadata", empty.get, full.get);
  qel::bench::print_row("first page of 10", empty.page, full.page);
  return 0;
}
