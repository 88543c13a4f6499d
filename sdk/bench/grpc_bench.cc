// The cost of the gRPC client on top of a bare call: a signed `get_account` (sign the request,
// call through our stub, decode strictly, convert into the printable Account) against the same
// rpc made with the generated stub and an envelope signed once beforehand. Both go to the test
// ledger on loopback over one connected channel, once and 10,000 times in a row. The bare call
// also goes to a minimal server that answers without any check: the test ledger's own cost is
// the difference (with fresh envelopes, the full signature check included).
//
// The same over HTTP: the HTTP client's signed `get_account` against a bare libcurl GET, both
// over one kept-alive connection to the test ledger's HTTP face. The bare GET signs its envelope
// on every call, as the client does (the fair floor), and once more carries one envelope signed
// beforehand (the transport alone).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server_builder.h>

#include "curl_support/src/curl_support.h"
#include "protos/src/codec.h"
#include "sdk/api.grpc.pb.h"
#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/http/http_client.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "tests/ledger/test_ledger.h"

namespace qel::bench {
namespace {

// One ledger with one account, shared by every run.
struct Ledger {
  Ledger() : ledger(test_support::TestLedgerOptions{.http_port = 0}) {
    sdk::transaction::CreateLedgerAccount account;
    account.set_issuance(true);
    account.mutable_instrument()->set_code("USD");
    account.mutable_instrument()->set_decimal_places(2);
    id = *AccountId::try_from_be_slice(*ledger.seed_account(account));
  }

  test_support::TestLedger ledger;
  AccountId id;
};

Ledger& shared_ledger() {
  static Ledger ledger;
  return ledger;
}

signing::DynSignerWrapper ed25519_signer() {
  return signing::DynSignerWrapper(std::make_shared<const signing::KeyPair>(
      *signing::Ed25519::new_key_pair(std::nullopt)));
}

void BM_SignedGetAccount(benchmark::State& state) {
  Ledger& ledger = shared_ledger();
  auto client = GrpcClient::new_with_interceptor(
      GrpcEndpoint{.uri = "http://" + ledger.ledger.address() + "/"}, ed25519_signer(),
      std::string("bench-token"), OauthInterceptor::without_token_task());
  // Connected before timing starts, as the bare call below.
  if (!client->get_account(ledger.id)) state.SkipWithError("the ledger did not answer");
  for (auto _ : state) {
    auto account = client->get_account(ledger.id);
    if (!account) state.SkipWithError("get_account failed");
    benchmark::DoNotOptimize(account);
  }
}
BENCHMARK(BM_SignedGetAccount)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignedGetAccount)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// Times a generated stub's GetIndexedAccount at `address`, sending one signed envelope again and
// again, so that the server's side is what is measured.
void time_bare_stub_calls(benchmark::State& state, const std::string& address) {
  auto channel = grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
  auto stub = sdk::QelQueryService::NewStub(channel);
  sdk::transaction::GetAccountRequest request;
  request.set_id(shared_ledger().id.to_bytes());
  auto signed_request = ed25519_signer().sign_request(request);
  const sdk::RequestEnvelope envelope = signing::to_request_envelope(std::move(*signed_request));
  auto call = [&] {
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer bench-token");
    sdk::transaction::IndexedAccount answer;
    return stub->GetIndexedAccount(&context, envelope, &answer).ok();
  };
  if (!call()) state.SkipWithError("the server did not answer");
  for (auto _ : state) {
    if (!call()) state.SkipWithError("GetIndexedAccount failed");
  }
}

void BM_BareStubGetIndexedAccount(benchmark::State& state) {
  time_bare_stub_calls(state, shared_ledger().ledger.address());
}
BENCHMARK(BM_BareStubGetIndexedAccount)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareStubGetIndexedAccount)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_HttpSignedGetAccount(benchmark::State& state) {
  Ledger& ledger = shared_ledger();
  auto client = HttpClient::new_(ledger.ledger.http_address(), WSClient(ledger.ledger.ws_address()),
                                 HttpTransport::new_(), ed25519_signer());
  // Connected before timing starts, as the bare call below.
  if (!client->get_account(ledger.id)) state.SkipWithError("the ledger did not answer");
  for (auto _ : state) {
    auto account = client->get_account(ledger.id);
    if (!account) state.SkipWithError("get_account failed");
    benchmark::DoNotOptimize(account);
  }
}
BENCHMARK(BM_HttpSignedGetAccount)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HttpSignedGetAccount)->Iterations(10000)->Unit(benchmark::kMicrosecond);

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Times bare libcurl GETs of the indexed account; with `sign_each`, every call signs and encodes
// a fresh envelope, otherwise one envelope signed beforehand is sent again and again.
void time_bare_curl_calls(benchmark::State& state, bool sign_each) {
  Ledger& ledger = shared_ledger();
  sdk::transaction::GetAccountRequest request;
  request.set_id(ledger.id.to_bytes());
  const signing::DynSignerWrapper signer = ed25519_signer();
  const auto signed_body = [&] {
    auto signed_request = signer.sign_request(request);
    return protos::encode(signing::to_request_envelope(std::move(*signed_request)));
  };
  const std::string presigned = signed_body();
  const std::string url = ledger.ledger.http_address() + "ledger/api/v1/indexed-account";
  auto loaded = curl_library();
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  const CurlLibrary& curl = **loaded;
  CurlEasy owned(curl.easy_init());
  CURL* handle = owned.get();
  std::string answer;
  auto call = [&] {
    const std::string body = sign_each ? signed_body() : presigned;
    answer.clear();
    curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "GET");
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
    long status = 0;
    const bool sent = curl.easy_perform(handle) == CURLE_OK;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return sent && status == 200 && !answer.empty();
  };
  if (!call()) state.SkipWithError("the ledger did not answer");
  for (auto _ : state) {
    if (!call()) state.SkipWithError("GET indexed-account failed");
  }
}

void BM_BareCurlSignedGetIndexedAccount(benchmark::State& state) {
  time_bare_curl_calls(state, true);
}
BENCHMARK(BM_BareCurlSignedGetIndexedAccount)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlSignedGetIndexedAccount)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_BareCurlGetIndexedAccount(benchmark::State& state) { time_bare_curl_calls(state, false); }
BENCHMARK(BM_BareCurlGetIndexedAccount)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareCurlGetIndexedAccount)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The same bare call, each time with an envelope the ledger has not seen (signed by a key of
// its own): the ledger verifies every signature in full.
void BM_BareStubFreshEnvelopes(benchmark::State& state) {
  Ledger& ledger = shared_ledger();
  auto channel = grpc::CreateChannel(ledger.ledger.address(), grpc::InsecureChannelCredentials());
  auto stub = sdk::QelQueryService::NewStub(channel);
  sdk::transaction::GetAccountRequest request;
  request.set_id(ledger.id.to_bytes());
  std::vector<sdk::RequestEnvelope> envelopes;
  for (std::int64_t i = 0; i <= state.max_iterations; ++i) {
    auto signed_request = ed25519_signer().sign_request(request);
    envelopes.push_back(signing::to_request_envelope(std::move(*signed_request)));
  }
  std::size_t next = 0;
  auto call = [&] {
    grpc::ClientContext context;
    context.AddMetadata("authorization", "Bearer bench-token");
    sdk::transaction::IndexedAccount answer;
    return stub->GetIndexedAccount(&context, envelopes[next++], &answer).ok();
  };
  if (!call()) state.SkipWithError("the ledger did not answer");
  for (auto _ : state) {
    if (!call()) state.SkipWithError("GetIndexedAccount failed");
  }
}
BENCHMARK(BM_BareStubFreshEnvelopes)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The floor: a minimal synchronous grpc++ server of the generated service that answers
// GetIndexedAccount with a fixed record, checking nothing.
class MinimalQueryService final : public sdk::QelQueryService::Service {
 public:
  grpc::Status GetIndexedAccount(grpc::ServerContext*, const sdk::RequestEnvelope*,
                                 sdk::transaction::IndexedAccount* answer) override {
    *answer = answer_;
    return grpc::Status::OK;
  }
  sdk::transaction::IndexedAccount answer_;
};

void BM_BareStubOnMinimalServer(benchmark::State& state) {
  MinimalQueryService service;
  service.answer_.set_id(shared_ledger().id.to_bytes());
  int port = 0;
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&service);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  time_bare_stub_calls(state, "127.0.0.1:" + std::to_string(port));
  server->Shutdown();
}
BENCHMARK(BM_BareStubOnMinimalServer)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qel::bench

BENCHMARK_MAIN();
