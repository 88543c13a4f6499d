// Encoding and strict decoding of the two records that dominate traffic: a transfer payload and
// a batch of document inserts.

#include <benchmark/benchmark.h>

#include "protos/src/codec.h"
#include "sdk/document.pb.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::protos {
namespace {

// One transfer step with 16-byte account ids and a 16-byte context id: a small record with nested
// sub-records.
sdk::transaction::TransactionRequestPayload transfer_payload() {
  sdk::transaction::TransactionRequestPayload payload;
  payload.set_nonce(0x1234567890abcdefULL);
  payload.set_timestamp(1'700'000'000'000'000ULL);
  payload.set_context_id(std::string(16, '\x07'));
  auto* step = payload.mutable_data()->mutable_transfer()->add_transfer_steps();
  step->set_from_account_id(std::string(16, '\x01'));
  step->set_to_account_id(std::string(16, '\x02'));
  step->set_amount(125'000);
  return payload;
}

// One hundred inserts into a single collection, each carrying a 120-byte document; this is the
// large, repeated case.
sdk::DocumentOperations hundred_documents() {
  sdk::DocumentOperations operations;
  for (int i = 0; i < 100; ++i) {
    auto* insert = operations.add_operations()->mutable_insert_document();
    insert->set_collection("account_metadata");
    // 'a' + i % 26 cycles through the letters, so neighbouring documents differ.
    insert->set_document(std::string(120, static_cast<char>('a' + i % 26)));
  }
  return operations;
}

template <class M>
void encode_record(benchmark::State& state, const M& record) {
  // DoNotOptimize keeps each encoded buffer from being discarded as unused work.
  for (auto _ : state) benchmark::DoNotOptimize(encode(record));
  // Bytes processed are iterations times the encoded length, so the report shows throughput; the
  // length is computed once, after the timed loop.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded_len(record)));
}

template <class M>
void decode_record(benchmark::State& state, const M& record) {
  // The record is encoded once, outside the loop, so only decoding (the strict scan plus the
  // parse) is timed.
  const std::string bytes = encode(record);
  for (auto _ : state) benchmark::DoNotOptimize(decode<M>(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_EncodeTransferPayload(benchmark::State& state) { encode_record(state, transfer_payload()); }
void BM_DecodeTransferPayload(benchmark::State& state) { decode_record(state, transfer_payload()); }
void BM_EncodeHundredDocuments(benchmark::State& state) { encode_record(state, hundred_documents()); }
void BM_DecodeHundredDocuments(benchmark::State& state) { decode_record(state, hundred_documents()); }

// The generated serializer and parser, for scale: lenient and not always our bytes.
void BM_GeneratedEncodeTransferPayload(benchmark::State& state) {
  const auto payload = transfer_payload();
  // The generated serializer is timed alone as a baseline for encode.
  for (auto _ : state) benchmark::DoNotOptimize(payload.SerializeAsString());
}
void BM_GeneratedDecodeTransferPayload(benchmark::State& state) {
  const std::string bytes = transfer_payload().SerializeAsString();
  for (auto _ : state) {
    // A fresh record each iteration puts construction inside the timed cost, as it is with
    // decode<M>.
    sdk::transaction::TransactionRequestPayload payload;
    benchmark::DoNotOptimize(payload.ParseFromString(bytes));
  }
}

// The generated baselines are registered first, so they run and report ahead of the codec's
// figures.
BENCHMARK(BM_GeneratedEncodeTransferPayload);
BENCHMARK(BM_GeneratedDecodeTransferPayload);
BENCHMARK(BM_EncodeTransferPayload);
BENCHMARK(BM_DecodeTransferPayload);
BENCHMARK(BM_EncodeHundredDocuments);
BENCHMARK(BM_DecodeHundredDocuments);

}  // namespace
}  // namespace qel::protos

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
