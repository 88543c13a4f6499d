/*
 * Builds `Fault` values for tests and turns a fault that replaces a call into a `GrpcReply`.
 * `padded_head` pads an encoded answer to a set size with a field no record knows. `FaultScript`
 * keeps a mutex-guarded queue of entries, each a method (empty matches any method), a fault and a
 * remaining count. `take` consumes from the first matching entry in the order added; `take_http`
 * first checks that this entry is an HTTP fault. The script also holds two settings, read under
 * the same lock: a document-operation limit and what the HTTP face does with a connection after
 * answering.
 */
#include "tests/ledger/fault_script.h"

#include <algorithm>

namespace qel::test_support {

Fault fail_with(grpc::StatusCode code, std::string message) {
  // Aggregate order is kind, status, delay; later fields keep their defaults.
  return {Fault::Kind::Status, grpc::Status(code, std::move(message)), {}};
}

Fault ok_without_message() { return {Fault::Kind::OkWithoutMessage, grpc::Status::OK, {}}; }

Fault undecodable_answer() { return {Fault::Kind::UndecodableAnswer, grpc::Status::OK, {}}; }

Fault delay_by(std::chrono::milliseconds delay) { return {Fault::Kind::Delay, grpc::Status::OK, delay}; }

Fault held_at(std::shared_ptr<CallGate> gate) {
  Fault fault{Fault::Kind::Held, grpc::Status::OK, {}};
  fault.gate = std::move(gate);
  return fault;
}

Fault padded_to(std::size_t size, std::shared_ptr<CallGate> gate) {
  Fault fault{Fault::Kind::Padded, grpc::Status::OK, {}};
  fault.gate = std::move(gate);
  fault.padded_size = size;
  return fault;
}

Fault with_metadata(Fault::Place place, std::size_t size) {
  Fault fault{Fault::Kind::Metadata, grpc::Status::OK, {}};
  fault.metadata_size = size;
  fault.metadata_place = place;
  return fault;
}

PaddedAnswer padded_head(std::string answer, std::size_t size) {
  // Base-128 varint: seven bits per byte, low group first, with the high bit set on every byte but
  // the last.
  const auto varint = [](std::size_t value) {
    std::string bytes;
    for (; value >= 0x80; value >>= 7) bytes += static_cast<char>((value & 0x7f) | 0x80);
    return bytes + static_cast<char>(value);
  };
  // Tag for field 2047 with wire type 2: 2047 << 3 | 2 = 16378, which needs two varint bytes.
  const std::string tag = varint(2047 << 3 | 2);
  // The filler's length takes one to ten bytes; the first count that adds up is the one.
  for (std::size_t length_bytes = 1; length_bytes <= 10; ++length_bytes) {
    // Example: a 10-byte answer padded to 200. With a 1-byte length the head is 13 and the filler
    // 187, but 187 needs two bytes, so try again; with 2 the head is 14 and the filler 186 fits,
    // giving 14 + 186 = 200.
    const std::size_t head = answer.size() + tag.size() + length_bytes;
    // A target shorter than the head cannot be met, and larger guesses only grow the head.
    if (size < head) break;
    const std::string length = varint(size - head);
    if (length.size() != length_bytes) continue;
    answer += tag;
    answer += length;
    return {std::move(answer), size - head};
  }
  // No length count fits, so the answer goes unpadded with no filler.
  return {std::move(answer), 0};
}

Fault refuse_trailers_only(grpc::StatusCode code, std::string message) {
  return {Fault::Kind::TrailersOnly, grpc::Status(code, std::move(message)), {}};
}

Fault answer_with(std::string answer) {
  return {Fault::Kind::Answer, grpc::Status::OK, {}, std::move(answer)};
}

Fault answer_http(HttpReply reply) {
  Fault fault{Fault::Kind::Http, grpc::Status::OK, {}};
  fault.http = std::move(reply);
  return fault;
}

Fault serve_then_answer(HttpReply reply) {
  Fault fault{Fault::Kind::ServeThenAnswer, grpc::Status::OK, {}};
  fault.http = std::move(reply);
  return fault;
}

Fault serve_then_reset() { return serve_then_answer(HttpReply{.reset = true}); }

Fault serve_then_close() { return serve_then_answer(HttpReply{.close_unanswered = true}); }

GrpcReply reply_for(const Fault& fault) {
  GrpcReply reply;
  // Scripted metadata is copied for every kind of fault.
  reply.initial_metadata = fault.initial_metadata;
  reply.trailing_metadata = fault.trailing_metadata;
  switch (fault.kind) {
    case Fault::Kind::Status:
      reply.status = fault.status;
      break;
    case Fault::Kind::TrailersOnly:
      reply.status = fault.status;
      reply.trailers_only = true;
      break;
    case Fault::Kind::UndecodableAnswer:
      // A key byte whose varint never ends: no record decodes from it.
      reply.messages = {std::string("\xff", 1)};
      break;
    case Fault::Kind::Answer:
      reply.messages = {fault.answer};
      break;
    case Fault::Kind::Http:
    case Fault::Kind::ServeThenAnswer:
      // HTTP-only faults cannot be expressed over gRPC, so they end the call with INTERNAL.
      reply.status = grpc::Status(grpc::StatusCode::INTERNAL, "an HTTP reply scripted for gRPC");
      break;
    case Fault::Kind::OkWithoutMessage:
    case Fault::Kind::Delay:
    case Fault::Kind::Held:
    case Fault::Kind::Padded:
    case Fault::Kind::Metadata:
      // These kinds do not replace the call; the default reply carries nothing from them.
      break;
  }
  return reply;
}

void FaultScript::add(std::string method, Fault fault, int times) {
  // A count of zero or less adds nothing.
  if (times <= 0) return;
  std::lock_guard lock(mutex_);
  entries_.push_back({std::move(method), std::move(fault), times});
}

std::optional<Fault> FaultScript::take(std::string_view method) {
  std::lock_guard lock(mutex_);
  // The first entry in the order added that matches wins, so a wildcard added earlier shadows a
  // later entry for a specific method.
  auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& candidate) {
    return candidate.method.empty() || candidate.method == method;
  });
  if (entry == entries_.end()) return std::nullopt;
  Fault fault = entry->fault;
  // Copies the fault, then drops the entry once its count reaches zero.
  if (--entry->times == 0) entries_.erase(entry);
  return fault;
}

std::optional<Fault> FaultScript::take_http(std::string_view method) {
  {
    std::lock_guard lock(mutex_);
    // Peeks at the same entry `take` would pick, without consuming it; a non-HTTP entry ahead of
    // an HTTP one makes this return nothing.
    auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& candidate) {
      return candidate.method.empty() || candidate.method == method;
    });
    if (entry == entries_.end() || (entry->fault.kind != Fault::Kind::Http &&
                                    entry->fault.kind != Fault::Kind::ServeThenAnswer)) {
      return std::nullopt;
    }
  }
  // The lock is released first because `take` locks the same mutex again.
  return take(method);
}

void FaultScript::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void FaultScript::set_document_operation_limit(std::optional<std::size_t> limit) {
  std::lock_guard lock(mutex_);
  document_operation_limit_ = limit;
}

std::optional<std::size_t> FaultScript::document_operation_limit() const {
  std::lock_guard lock(mutex_);
  return document_operation_limit_;
}

void FaultScript::set_http_after_answer(HttpReply::AfterAnswer after) {
  std::lock_guard lock(mutex_);
  http_after_answer_ = after;
}

HttpReply::AfterAnswer FaultScript::http_after_answer() const {
  std::lock_guard lock(mutex_);
  return http_after_answer_;
}

}  // namespace qel::test_support
