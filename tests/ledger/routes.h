#pragma once

// How the ledger's rpcs are wired: each method path maps to a function over the ledger's state
// and the request message's bytes. A unary route answers with one message's bytes; a stream
// route opens an observation. Either may refuse with a gRPC status.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "tests/ledger/ledger_state.h"
#include "tests/ledger/signed_requests.h"
#include "tests/support/grpc_test_server.h"

namespace qel::test_support::ledger {

using UnaryRoute = std::function<Answer<std::string>(LedgerState&, std::string_view request)>;
using StreamRoute =
    std::function<Answer<std::shared_ptr<GrpcStream>>(LedgerState&, std::string_view request)>;

struct Routes {
  std::map<std::string, UnaryRoute, std::less<>> unary;
  std::map<std::string, StreamRoute, std::less<>> streams;
};

// A NOT_FOUND refusal of a query for something the ledger does not hold.
grpc::Status not_found(std::string what);

}  // namespace qel::test_support::ledger
