// The floor of one `qel get account` process: the same signed GetIndexedAccount, made with the
// generated stub over a plaintext channel, its answer printed as one line, then _exit. Linked
// like qel (static archives, same flags), so that what the two differ by is qel's own work.
//
//   qel_bare_get_account ADDRESS KEY_FILE ACCOUNT_ID_HEX
//
// Run by scripts/bench-command.sh, not by ctest.

#include <grpcpp/create_channel.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/api.grpc.pb.h"
#include "signing/src/key_pair.h"
#include "signing/src/signed_request.h"

int main(int argc, char** argv) {
  using namespace qel;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ADDRESS KEY_FILE ACCOUNT_ID_HEX\n", argv[0]);
    ::_exit(2);
  }
  std::ifstream key_file(argv[2], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(key_file)), {});
  auto signer = signing::KeyPair::from_str(encode_base64(der));
  auto id = decode_hex(argv[3]);
  if (!signer || !id) {
    std::fprintf(stderr, "error: unreadable key or account id\n");
    ::_exit(1);
  }
  sdk::transaction::GetAccountRequest request;
  request.set_id(*id);
  auto signed_request = signer->sign_request(request);
  if (!signed_request) ::_exit(1);
  const sdk::RequestEnvelope envelope = signing::to_request_envelope(std::move(*signed_request));

  auto stub = sdk::QelQueryService::NewStub(
      grpc::CreateChannel(argv[1], grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  sdk::transaction::IndexedAccount answer;
  const grpc::Status status = stub->GetIndexedAccount(&context, envelope, &answer);
  if (!status.ok()) {
    std::fprintf(stderr, "error: %s\n", status.error_message().c_str());
    ::_exit(1);
  }
  std::printf("{\"id\": \"%s\", \"balance\": %llu}\n", encode_hex(answer.id()).c_str(),
              static_cast<unsigned long long>(answer.balance()));
  std::fflush(stdout);
  ::_exit(0);
}
