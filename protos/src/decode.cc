/*
 * Decodes records strictly. StrictScanner walks the raw bytes against the record's descriptor and
 * checks keys, wire types, length prefixes, packed lengths, UTF-8 in strings and nesting depth,
 * without building anything. Only after a clean scan does decode_into hand the same bytes to the
 * protobuf parser, and it discards unknown fields when the scan met any. Errors are built where a
 * fault is found, and each enclosing field adds its (record, field) pair on the way out, so the
 * context reads from the innermost level outwards.
 */
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>

#include <limits>
#include <mutex>

#include "protos/src/codec.h"
#include "protos/src/wire.h"

namespace qel::protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const std::uint8_t* p, const std::uint8_t* end) {
  // The lead byte decides how many continuation bytes follow and the allowed range of the second
  // byte; every later byte only has to be a continuation byte.
  while (p < end) {
    const std::uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t low, high;  // allowed range of the second byte
    // 0xC0 and 0xC1 are excluded because they only form overlong two-byte encodings.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, low = 0x80, high = 0xBF;
    } else if (lead == 0xE0) {
      extra = 2, low = 0xA0, high = 0xBF;
    } else if (lead == 0xED) {
      // Limiting the second byte to 0x9F excludes surrogates; ED A0 80 would be U+D800 and is
      // refused.
      extra = 2, low = 0x80, high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      extra = 2, low = 0x80, high = 0xBF;
    } else if (lead == 0xF0) {
      extra = 3, low = 0x90, high = 0xBF;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      extra = 3, low = 0x80, high = 0xBF;
    } else if (lead == 0xF4) {
      // Limiting the second byte to 0x8F caps code points at U+10FFFF; leads from 0xF5 up fall to
      // the final else.
      extra = 3, low = 0x80, high = 0x8F;
    } else {
      return false;
    }
    // The lead plus `extra` bytes must all lie before end; a two-byte lead as the last byte gives
    // end - p = 1 <= 1 and fails.
    if (end - p <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

// Walks one record's bytes against its descriptor without building anything, so that the
// generated parser afterwards only ever sees input that our rules accept.
class StrictScanner {
 public:
  // Whether any field unknown to its record was met (then the parsed record must drop it).
  bool saw_unknown() const { return saw_unknown_; }

  Result<void, DecodeError> scan(const Descriptor* type, const std::uint8_t* p,
                                 const std::uint8_t* end, int depth) {
    // Each pass reads one key and then its value, so p must land exactly on end; a value that
    // overruns fails inside the reader.
    while (p < end) {
      std::uint64_t key;
      if (!read_varint(p, end, key)) return fail(type, nullptr, "invalid varint");
      // Keys wider than 32 bits are refused before the field number is taken from them.
      if (key > 0xFFFFFFFFu) return fail(type, nullptr, "invalid key value: " + std::to_string(key));
      const auto wire_type = static_cast<std::uint32_t>(key & 7);
      // The low three bits are the wire type, and the rest is the field number: key 0x12 gives
      // wire type 2 and field 2.
      const auto number = static_cast<int>(key >> 3);
      // Wire types above k_fixed32, the highest one accepted, are refused.
      if (wire_type > wire::k_fixed32) {
        return fail(type, nullptr, "invalid wire type value: " + std::to_string(wire_type));
      }
      if (number == 0) return fail(type, nullptr, "invalid tag value: 0");
      const FieldDescriptor* field = type->FindFieldByNumber(number);
      // Unknown fields are checked for shape and skipped, never refused; the flag makes
      // decode_into drop them after parsing.
      if (field == nullptr) {
        saw_unknown_ = true;
        if (auto skipped = skip(type, static_cast<wire::WireType>(wire_type), number, p, end, depth);
            !skipped) {
          return skipped;
        }
        continue;
      }
      if (auto read = scan_field(type, field, static_cast<wire::WireType>(wire_type), p, end, depth);
          !read) {
        return read;
      }
    }
    return {};
  }

 private:
  static bool read_varint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
    value = 0;
    // Groups of seven bits, least significant first: bytes AC 02 give 0x2C | (2 << 7) = 300.
    for (int i = 0; i < 10; ++i) {
      if (p >= end) return false;
      const std::uint8_t byte = *p++;
      // Nine bytes already hold 63 bits, so the tenth byte may add only the top bit.
      if (i == 9 && byte > 1) return false;  // would not fit in 64 bits
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) return true;
    }
    // Ten bytes that all carry the continuation bit are refused.
    return false;
  }

  // Reads a length prefix and checks that the content lies inside the input.
  static bool read_length(const std::uint8_t*& p, const std::uint8_t* end, std::size_t& length) {
    std::uint64_t value;
    if (!read_varint(p, end, value)) return false;
    // The length is compared with the bytes remaining before any cast, so a huge prefix cannot
    // move p past end.
    if (value > static_cast<std::uint64_t>(end - p)) return false;
    length = static_cast<std::size_t>(value);
    return true;
  }

  static Result<void, DecodeError> fail(const Descriptor* type, const FieldDescriptor* field,
                                        std::string description) {
    DecodeError error{std::move(description), {}};
    // Each call adds at most this level's pair; outer levels add theirs as the error propagates.
    add_context(error, type, field);
    return tl::unexpected(std::move(error));
  }

  static void add_context(DecodeError& error, const Descriptor* type, const FieldDescriptor* field) {
    // A key-level fault has no field, so it adds no pair for this record.
    if (field == nullptr) return;
    const auto* oneof = field->real_containing_oneof();
    // A member of a real oneof is reported under the oneof's name, not the member's; synthetic
    // oneofs from proto3 optional are not counted.
    error.context.emplace_back(type->name(), oneof ? oneof->name() : field->name());
  }

  // Passes over one varint, fixed-width or length-delimited value; a fault names `field` (none
  // for a field the record does not define).
  static Result<void, DecodeError> skip_value(const Descriptor* type, const FieldDescriptor* field,
                                              wire::WireType wire_type, const std::uint8_t*& p,
                                              const std::uint8_t* end) {
    if (wire_type == wire::k_varint) {
      std::uint64_t ignored;
      if (!read_varint(p, end, ignored)) return fail(type, field, "invalid varint");
      return {};
    }
    if (wire_type == wire::k_length_delimited) {
      std::size_t length;
      if (!read_length(p, end, length)) return fail(type, field, "buffer underflow");
      p += length;
      return {};
    }
    // Callers route groups elsewhere first, so anything left here is fixed width: 8 bytes for
    // fixed64, 4 otherwise.
    const std::size_t width = wire_type == wire::k_fixed64 ? 8 : 4;
    if (static_cast<std::size_t>(end - p) < width) return fail(type, field, "buffer underflow");
    p += width;
    return {};
  }

  // Passes over a field the record does not define; groups are followed to their end.
  Result<void, DecodeError> skip(const Descriptor* type, wire::WireType wire_type, int number,
                                 const std::uint8_t*& p, const std::uint8_t* end, int depth) {
    // Group nesting counts toward the same depth limit as sub-records.
    if (wire_type == wire::k_start_group) return skip_group(type, number, p, end, depth + 1);
    // An end-group tag with no open group is refused.
    if (wire_type == wire::k_end_group) return fail(type, nullptr, "unexpected end group tag");
    return skip_value(type, nullptr, wire_type, p, end);
  }

  Result<void, DecodeError> skip_group(const Descriptor* type, int number, const std::uint8_t*& p,
                                       const std::uint8_t* end, int depth) {
    if (depth > k_max_decode_depth) return fail(type, nullptr, "recursion limit reached");
    while (p < end) {
      std::uint64_t key;
      // The same key checks as scan, with shorter messages inside skipped groups.
      if (!read_varint(p, end, key) || key > 0xFFFFFFFFu) return fail(type, nullptr, "invalid key");
      const auto wire_type = static_cast<std::uint32_t>(key & 7);
      const auto inner = static_cast<int>(key >> 3);
      if (wire_type > wire::k_fixed32) return fail(type, nullptr, "invalid wire type value");
      if (inner == 0) return fail(type, nullptr, "invalid tag value: 0");
      if (wire_type == wire::k_end_group) {
        // A group must close with the field number it opened with.
        if (inner != number) return fail(type, nullptr, "unexpected end group tag");
        return {};
      }
      if (auto skipped = skip(type, static_cast<wire::WireType>(wire_type), inner, p, end, depth);
          !skipped) {
        return skipped;
      }
    }
    // The input ended before the group's end tag.
    return fail(type, nullptr, "buffer underflow");
  }

  Result<void, DecodeError> scan_field(const Descriptor* type, const FieldDescriptor* field,
                                       wire::WireType wire_type, const std::uint8_t*& p,
                                       const std::uint8_t* end, int depth) {
    // A repeated field whose declared wire type is not length-delimited may also arrive packed, as
    // one length-delimited run.
    const wire::WireType expected = wire::wire_type_of(field->type());
    const bool packable = field->is_repeated() && expected != wire::k_length_delimited;
    if (wire_type != expected && !(packable && wire_type == wire::k_length_delimited)) {
      return fail(type, field,
                  "invalid wire type: " + wire_name(wire_type) + " (expected " +
                      wire_name(expected) + ")");
    }
    if (wire_type == wire::k_start_group || wire_type == wire::k_end_group) {
      // Group fields are refused even when the wire type matches.
      return fail(type, field, "groups are not supported");
    }
    if (wire_type != wire::k_length_delimited) return skip_value(type, field, wire_type, p, end);
    std::size_t length;
    if (!read_length(p, end, length)) return fail(type, field, "buffer underflow");
    // p moves past the content before it is checked, so the outer loop resumes after this field
    // whatever the inner checks do.
    const std::uint8_t* content = p;
    p += length;
    if (packable) return scan_packed(type, field, expected, content, p);
    // Only string fields must be UTF-8; bytes fields take any content.
    if (field->type() == FieldDescriptor::TYPE_STRING && !is_valid_utf8(content, p)) {
      return fail(type, field, "invalid string value: data is not UTF-8 encoded");
    }
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      // The record being decoded is depth 0, so sub-records may nest 100 levels below it.
      if (depth + 1 > k_max_decode_depth) return fail(type, field, "recursion limit reached");
      if (auto inner = scan(field->message_type(), content, p, depth + 1); !inner) {
        // The inner error already holds the inner pairs; this level's pair follows them. A fault
        // in B.c inside A.b reads "B.c: A.b: ...".
        add_context(inner.error(), type, field);
        return inner;
      }
    }
    return {};
  }

  Result<void, DecodeError> scan_packed(const Descriptor* type, const FieldDescriptor* field,
                                        wire::WireType element, const std::uint8_t* p,
                                        const std::uint8_t* end) {
    if (element == wire::k_varint) {
      std::uint64_t ignored;
      while (p < end) {
        // Each element is read as a varint, so a truncated last element fails.
        if (!read_varint(p, end, ignored)) return fail(type, field, "invalid varint");
      }
      return {};
    }
    const std::size_t width = element == wire::k_fixed64 ? 8 : 4;
    // The run must split evenly into elements: 12 bytes of fixed64 leave 12 % 8 = 4 and are
    // refused.
    if (static_cast<std::size_t>(end - p) % width != 0) {
      return fail(type, field, "invalid packed length");
    }
    return {};
  }

  // These names appear in the "invalid wire type" messages.
  static std::string wire_name(wire::WireType type) {
    switch (type) {
      case wire::k_varint: return "Varint";
      case wire::k_fixed64: return "SixtyFourBit";
      case wire::k_length_delimited: return "LengthDelimited";
      case wire::k_start_group: return "StartGroup";
      case wire::k_end_group: return "EndGroup";
      case wire::k_fixed32: return "ThirtyTwoBit";
    }
    return "Unknown";
  }

  // One flag for the whole walk, set by unknown fields at any depth.
  bool saw_unknown_ = false;
};

}  // namespace

// With no context pairs, the text is the prefix followed by the description.
std::string DecodeError::to_string() const {
  std::string text = "failed to decode Protobuf message: ";
  for (const auto& [record, field] : context) {
    text += record;
    text += '.';
    text += field;
    text += ": ";
  }
  return text + description;
}

void silence_protobuf_logging() {
  static std::once_flag once;
  // call_once installs the null handler only once, even when several threads decode at the same
  // moment.
  std::call_once(once, [] { google::protobuf::SetLogHandler(nullptr); });
}

Result<void, DecodeError> decode_into(std::string_view bytes, google::protobuf::Message& record) {
  silence_protobuf_logging();
  // Clearing first turns MergePartialFromCodedStream's merge into a replacement and leaves the
  // record cleared on any early failure.
  record.Clear();
  // CodedInputStream takes an int size, so longer input is refused before the scan.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return tl::unexpected(DecodeError{"message too large", {}});  // beyond the parser's reach
  }
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  StrictScanner scanner;
  if (auto scanned = scanner.scan(record.GetDescriptor(), begin, begin + bytes.size(), 0);
      !scanned) {
    return scanned;
  }
  // The parser reads the same bytes the scan has just accepted.
  google::protobuf::io::CodedInputStream input(begin, static_cast<int>(bytes.size()));
  // The scan has already enforced our own depth limit; leave the parser room above it.
  input.SetRecursionLimit(k_max_decode_depth + 10);
  // Required fields are not enforced, and the input must be consumed to the end; on either failure
  // the record is cleared again.
  if (!record.MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
    record.Clear();
    return tl::unexpected(DecodeError{"the record could not be parsed", {}});
  }
  // Discarding happens only when the scan met an unknown field, which spares a walk over the
  // record in the common case.
  if (scanner.saw_unknown()) record.DiscardUnknownFields();
  return {};
}

}  // namespace qel::protos
