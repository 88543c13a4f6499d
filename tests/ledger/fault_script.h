#pragma once

// Faults that tests script into the ledger: each applies to the next calls of one method (or
// of any method), in the order scripted. A fault other than a delay, a hold, a padding or added
// metadata replaces the call: the ledger does not see it. A delay or a hold keeps the answer
// back, a padding makes it longer, added metadata goes with it, and the call is served as
// usual.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <grpcpp/support/status.h>

#include "tests/ledger/call_gate.h"
#include "tests/support/grpc_test_server.h"
#include "tests/support/http_test_server.h"

namespace qel::test_support {

struct Fault {
  enum class Kind {
    Status, OkWithoutMessage, UndecodableAnswer, Delay, Held, TrailersOnly, Answer, Http,
    ServeThenAnswer, Padded, Metadata
  };
  // Where added metadata goes.
  enum class Place { Headers, Trailers };
  Kind kind = Kind::Status;
  grpc::Status status;
  std::chrono::milliseconds delay{0};
  std::string answer{};  // the answer message's bytes, for Answer
  HttpReply http{};      // the reply as it stands, for Http and ServeThenAnswer
  std::shared_ptr<CallGate> gate{};  // for Held, and for Padded when set
  std::size_t padded_size = 0;       // for Padded
  std::size_t metadata_size = 0;     // for Metadata
  Place metadata_place = Place::Trailers;
  // Sent with the answer headers and with the status of a fault that replaces the call.
  std::multimap<std::string, std::string> initial_metadata{};
  std::multimap<std::string, std::string> trailing_metadata{};
};

// The call ends with `code` and `message`, after answer headers.
Fault fail_with(grpc::StatusCode code, std::string message);
// The call ends with OK and no answer message (a stream: ends at once without items).
Fault ok_without_message();
// The answer is bytes that no record decodes from.
Fault undecodable_answer();
// The answer waits `delay`; the call is otherwise served normally.
Fault delay_by(std::chrono::milliseconds delay);
// The answer waits until `gate` lets the call go on; the call is otherwise served normally, or
// fails with DEADLINE_EXCEEDED when the gate's bound passed first.
Fault held_at(std::shared_ptr<CallGate> gate);
// The call is served as usual, held at `gate` first when one is given, and its answer is filled
// to `size` bytes (see padded_head).
Fault padded_to(std::size_t size, std::shared_ptr<CallGate> gate = nullptr);

// Over gRPC the call is served as usual (a transaction is applied), and its answer carries one
// more metadata entry of `size` bytes in `place`; over HTTP the fault does nothing.
Fault with_metadata(Fault::Place place, std::size_t size);

// An answer filled to a size: `head`, then `filler` bytes 'x'.
struct PaddedAnswer {
  std::string head;
  std::size_t filler = 0;
};
// `answer`, an encoded record, filled to `size` bytes with one length-delimited field (number
// 2047) that no record of the ledger knows, so the record decodes as before; unchanged when it
// is too long for that already. The filler stays a count, for the server to send from a
// shared block (GrpcReply::filler).
PaddedAnswer padded_head(std::string answer, std::size_t size);

// The call is refused with `code` and `message` in trailers only, with no answer headers.
Fault refuse_trailers_only(grpc::StatusCode code, std::string message);

// The call is answered OK with `answer` (an encoded answer record) in place of the ledger's.
Fault answer_with(std::string answer);

// Over HTTP (the ledger API, the image store, the block explorer) the request is answered with
// `reply` as it stands: any status, headers, a body of any length. Over gRPC the call fails
// with INTERNAL.
Fault answer_http(HttpReply reply);

// Over HTTP the request is served as usual (a transaction is applied), then answered with
// `reply` as it stands in place of the ledger's answer (a head cut short, a body cut in the
// middle). Over gRPC the call fails with INTERNAL.
Fault serve_then_answer(HttpReply reply);
// Served, then the connection is reset with no answer: the answer is lost on its way.
Fault serve_then_reset();
// Served, then the connection is closed (FIN) with no answer.
Fault serve_then_close();

// The reply a replacing fault gives in place of the ledger's answer.
GrpcReply reply_for(const Fault& fault);

class FaultScript {
 public:
  // Applies `fault` to the next `times` calls of `method` (a full path; empty: any method).
  void add(std::string method, Fault fault, int times = 1);
  // The fault for a call of `method` now, counting it as used.
  std::optional<Fault> take(std::string_view method);
  // The same, but only when that fault is an HTTP reply (`answer_http`) or one after serving
  // (`serve_then_answer`, `serve_then_reset`, `serve_then_close`): the HTTP face asks
  // this first, then serves the request as the call it stands for.
  std::optional<Fault> take_http(std::string_view method);
  // Drops every scripted fault that has not been used.
  void clear();

  // Above `limit` document operations in one transaction, the transaction service answers
  // RESOURCE_EXHAUSTED; none: no limit.
  void set_document_operation_limit(std::optional<std::size_t> limit);
  std::optional<std::size_t> document_operation_limit() const;

  // What the HTTP face does with each connection after an answer (kept by default).
  void set_http_after_answer(HttpReply::AfterAnswer after);
  HttpReply::AfterAnswer http_after_answer() const;

 private:
  struct Entry {
    std::string method;
    Fault fault;
    int times;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  std::optional<std::size_t> document_operation_limit_;
  HttpReply::AfterAnswer http_after_answer_ = HttpReply::AfterAnswer::Keep;
};

}  // namespace qel::test_support
