/*
 * Serializes protobuf messages through reflection so that fields come out in field-number order,
 * each real oneof is written where its lowest-numbered member stands, and map entries leave out
 * default keys and values. A per-type Plan, built once and shared across threads, says whether a
 * type and everything below it can go to the generated serializer unchanged or must be walked slot
 * by slot. Encoding takes two passes by one Encoder. measure fills a pre-order list of lengths.
 * write must follow on the same unchanged record and consumes that list in the same order,
 * emitting each length prefix before its body.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "protos/src/codec.h"
#include "protos/src/wire.h"

namespace qel::protos {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;
using google::protobuf::Reflection;

// One place in a record's encoding: a field, or a oneof written where its lowest member stands.
struct Slot {
  // Set for a field outside any real oneof; in slots built by make_plan exactly one of field and
  // oneof is non-null.
  const FieldDescriptor* field = nullptr;
  const OneofDescriptor* oneof = nullptr;
};

// How to write one record type. `is_plain` records (and all below them) are left to the
// generated serializer, which is already exact for them.
struct Plan {
  // A plain plan carries no slots; only non-plain plans are walked.
  bool is_plain = true;
  // Ordered by the lowest field number each slot covers, as make_plan sorts them.
  std::vector<Slot> slots;
};

// True when the generated serializer would place or shape something differently from our rules
// in this record itself (not looking below it).
bool differs_locally(const Descriptor* type) {
  // Any map field makes the record non-plain, so its entries go through measure_entry and
  // write_entry.
  for (int i = 0; i < type->field_count(); ++i) {
    if (type->field(i)->is_map()) return true;
  }
  // Only real oneofs count; the synthetic oneof of a proto3 optional field has a single member and
  // cannot straddle another field.
  for (int i = 0; i < type->real_oneof_decl_count(); ++i) {
    const OneofDescriptor* oneof = type->oneof_decl(i);
    int lowest = oneof->field(0)->number();
    int highest = lowest;
    for (int j = 1; j < oneof->field_count(); ++j) {
      lowest = std::min(lowest, oneof->field(j)->number());
      highest = std::max(highest, oneof->field(j)->number());
    }
    // Example: a oneof with members 2 and 5 and a plain field 3. With member 5 set, number order
    // writes 3 then 5, while this encoder writes 5 at slot 2 and then 3, so the record differs.
    for (int j = 0; j < type->field_count(); ++j) {
      const FieldDescriptor* field = type->field(j);
      // Strict bounds: numbers are unique, so a field at exactly lowest or highest can only be a
      // member.
      if (field->real_containing_oneof() != oneof && field->number() > lowest &&
          field->number() < highest) {
        return true;
      }
    }
  }
  return false;
}

// A record is plain when no record reachable from it differs locally.
bool is_plain_type(const Descriptor* root) {
  // Depth-first walk over every message type reachable through fields, map entry types and their
  // values included; `seen` keeps recursive types from looping.
  std::vector<const Descriptor*> pending{root};
  std::unordered_set<const Descriptor*> seen{root};
  while (!pending.empty()) {
    const Descriptor* type = pending.back();
    pending.pop_back();
    if (differs_locally(type)) return false;
    for (int i = 0; i < type->field_count(); ++i) {
      const Descriptor* sub = type->field(i)->message_type();
      if (sub != nullptr && seen.insert(sub).second) pending.push_back(sub);
    }
  }
  return true;
}

std::unique_ptr<Plan> make_plan(const Descriptor* type) {
  auto plan = std::make_unique<Plan>();
  // Plainness covers the whole subtree, so a non-plain record can still hand its plain sub-records
  // to the generated serializer through their own plans.
  plan->is_plain = is_plain_type(type);
  if (plan->is_plain) return plan;
  std::vector<const FieldDescriptor*> fields;
  for (int i = 0; i < type->field_count(); ++i) fields.push_back(type->field(i));
  // Reflection lists fields in declaration order; sorting by number fixes the output order.
  std::sort(fields.begin(), fields.end(),
            [](auto* a, auto* b) { return a->number() < b->number(); });
  std::unordered_set<const OneofDescriptor*> placed;
  for (const FieldDescriptor* field : fields) {
    if (const OneofDescriptor* oneof = field->real_containing_oneof()) {
      // Fields are sorted, so the first member met is the oneof's lowest-numbered one and the
      // oneof's slot lands there; later members add nothing.
      if (placed.insert(oneof).second) plan->slots.push_back({nullptr, oneof});
    } else {
      plan->slots.push_back({field, nullptr});
    }
  }
  return plan;
}

const Plan& shared_plan_for(const Descriptor* type) {
  // Never destroyed: a read abandoned after a first failure may still be encoding on another
  // thread while the process runs its exit handlers.
  static auto& mutex = *new std::shared_mutex;
  static auto& plans = *new std::unordered_map<const Descriptor*, std::unique_ptr<Plan>>;
  {
    std::shared_lock lock(mutex);
    // Fast path under a shared lock, taken whenever the plan already exists.
    if (auto found = plans.find(type); found != plans.end()) return *found->second;
  }
  std::unique_lock lock(mutex);
  // Another thread may have built the plan between the two locks, so it is made only when the slot
  // is still empty.
  auto& slot = plans[type];
  if (!slot) slot = make_plan(type);
  // Plans live behind unique_ptr, so the returned reference survives rehashing of the map, which
  // the thread-local caches rely on.
  return *slot;
}

// Each thread keeps its own index of the shared plans, so the hot path takes no lock.
const Plan& plan_for(const Descriptor* type) {
  thread_local std::unordered_map<const Descriptor*, const Plan*> known;
  // operator[] inserts a null pointer on first sight, which is then filled from the shared map.
  const Plan*& plan = known[type];
  if (plan == nullptr) plan = &shared_plan_for(type);
  return *plan;
}

// A single scalar value, read through reflection and widened to the wire's 64 bits.
struct Scalar {
  // Already zigzagged, sign-extended or taken as raw bit pattern, ready for put_value under the
  // field's wire type.
  std::uint64_t bits = 0;
  // Views the string reflection returns, so it is only valid while the record is alive and
  // unchanged.
  std::string_view text;  // strings and bytes
};

Scalar read_scalar(const Reflection* reflection, const Message& record,
                   const FieldDescriptor* field, int index) {
  const bool repeated = field->is_repeated();
  Scalar value;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      std::int32_t v = repeated ? reflection->GetRepeatedInt32(record, field, index)
                                : reflection->GetInt32(record, field);
      if (field->type() == FieldDescriptor::TYPE_SINT32) {
        // Zigzag: v >> 31 is all ones for negatives, so -1 becomes 0xFFFFFFFE ^ 0xFFFFFFFF = 1,
        // and 1 becomes 2 ^ 0 = 2; small magnitudes stay one-byte varints.
        value.bits = (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
      } else if (field->type() == FieldDescriptor::TYPE_SFIXED32) {
        // Zero-extended: the fixed32 writer emits only the low four bytes, so -1 gives FF FF FF
        // FF.
        value.bits = static_cast<std::uint32_t>(v);
      } else {
        // An int32 of -1 becomes 2^64 - 1 and takes the full ten-byte varint, as the protobuf wire
        // format requires for negative int32.
        value.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));  // sign-extended
      }
      break;
    }
    case FieldDescriptor::CPPTYPE_ENUM:
      // Enum values are signed 32-bit and are sign-extended the same way.
      value.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(
          repeated ? reflection->GetRepeatedEnumValue(record, field, index)
                   : reflection->GetEnumValue(record, field)));
      break;
    case FieldDescriptor::CPPTYPE_INT64: {
      std::int64_t v = repeated ? reflection->GetRepeatedInt64(record, field, index)
                                : reflection->GetInt64(record, field);
      // The same zigzag at 64 bits: -2 becomes 3 and 2 becomes 4.
      value.bits = field->type() == FieldDescriptor::TYPE_SINT64
                       ? (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)
                       : static_cast<std::uint64_t>(v);
      break;
    }
    case FieldDescriptor::CPPTYPE_UINT32:
      value.bits = repeated ? reflection->GetRepeatedUInt32(record, field, index)
                            : reflection->GetUInt32(record, field);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      value.bits = repeated ? reflection->GetRepeatedUInt64(record, field, index)
                            : reflection->GetUInt64(record, field);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      value.bits = (repeated ? reflection->GetRepeatedBool(record, field, index)
                             : reflection->GetBool(record, field))
                       ? 1
                       : 0;
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      double v = repeated ? reflection->GetRepeatedDouble(record, field, index)
                          : reflection->GetDouble(record, field);
      // The double's bit pattern goes through unchanged for the fixed64 writer.
      std::memcpy(&value.bits, &v, sizeof v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      float v = repeated ? reflection->GetRepeatedFloat(record, field, index)
                         : reflection->GetFloat(record, field);
      std::uint32_t raw;
      // Only the float's 32 bits are kept; the upper half of bits stays zero.
      std::memcpy(&raw, &v, sizeof v);
      value.bits = raw;
      break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
      const std::string& text =
          repeated ? reflection->GetRepeatedStringReference(record, field, index, nullptr)
                   : reflection->GetStringReference(record, field, nullptr);
      value.text = text;
      break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      // Message fields are measured and written as records of their own, never as scalars, so bits
      // and text stay empty.
      break;
  }
  return value;
}

bool is_default(const FieldDescriptor* field, const Scalar& value) {
  // Used only for map entries. It compares raw bits, so a double of -0.0 counts as set.
  return field->cpp_type() == FieldDescriptor::CPPTYPE_STRING ? value.text.empty()
                                                               : value.bits == 0;
}

// Size of a scalar's value without its key.
std::size_t value_size(const FieldDescriptor* field, const Scalar& value) {
  // Example: a 300-byte string takes 2 + 300 = 302, since 300 needs two varint bytes.
  switch (wire::wire_type_of(field->type())) {
    case wire::k_fixed64:
      return 8;
    case wire::k_fixed32:
      return 4;
    case wire::k_length_delimited:
      return wire::varint_size(value.text.size()) + value.text.size();
    default:
      // Example: bits of 1 take one byte; a sign-extended negative int32 takes ten.
      return wire::varint_size(value.bits);
  }
}

std::uint8_t* put_value(const FieldDescriptor* field, const Scalar& value, std::uint8_t* out) {
  switch (wire::wire_type_of(field->type())) {
    case wire::k_fixed64:
      // Low byte first, the byte order of fixed-width wire values.
      for (int i = 0; i < 8; ++i) *out++ = static_cast<std::uint8_t>(value.bits >> (8 * i));
      return out;
    case wire::k_fixed32:
      for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(value.bits >> (8 * i));
      return out;
    case wire::k_length_delimited:
      out = wire::put_varint(value.text.size(), out);
      // The caller sized the buffer with value_size, so exactly the length varint plus the text
      // fit here.
      std::memcpy(out, value.text.data(), value.text.size());
      return out + value.text.size();
    default:
      return wire::put_varint(value.bits, out);
  }
}

std::size_t key_size(const FieldDescriptor* field) {
  // The wire type fills only the key's low three bits and does not change its varint length, so
  // any type gives the size for this field number; numbers up to 15 take one byte.
  return wire::varint_size(wire::make_key(field->number(), wire::k_varint));
}

// Two passes over one record: `measure` computes every length and remembers the lengths of the
// records our own writer handles, in the order `write` will need them.
class Encoder {
 public:
  std::size_t measure(const Message& record) {
    const Plan& plan = plan_for(record.GetDescriptor());
    // ByteSizeLong also stores the cached sizes that write and upcoming_size later read back for
    // this plain subtree.
    if (plan.is_plain) return record.ByteSizeLong();
    const Reflection* reflection = record.GetReflection();
    // The slot is reserved before the children are measured, so sizes_ is in pre-order: a record's
    // length sits before those of its nested records, the order in which write emits length
    // prefixes.
    const std::size_t index = sizes_.size();
    sizes_.push_back(0);
    std::size_t total = 0;
    for (const Slot& slot : plan.slots) {
      if (const FieldDescriptor* field = chosen(reflection, record, slot)) {
        total += measure_field(reflection, record, field);
      }
    }
    sizes_[index] = total;
    return total;
  }

  std::uint8_t* write(const Message& record, std::uint8_t* out) {
    const Plan& plan = plan_for(record.GetDescriptor());
    // Uses the cached sizes measure left, so the record must not change between the passes.
    if (plan.is_plain) return record.SerializeWithCachedSizesToArray(out);
    const Reflection* reflection = record.GetReflection();
    // For the top record this skips slot 0, which no length prefix reads.
    ++next_;  // this record's own size, already used by whoever wrote its length
    for (const Slot& slot : plan.slots) {
      if (const FieldDescriptor* field = chosen(reflection, record, slot)) {
        out = write_field(reflection, record, field, out);
      }
    }
    return out;
  }

 private:
  static const FieldDescriptor* chosen(const Reflection* reflection, const Message& record,
                                       const Slot& slot) {
    // For a oneof slot reflection gives the set member, or null when none is set, and a null slot
    // writes nothing.
    return slot.oneof ? reflection->GetOneofFieldDescriptor(record, slot.oneof) : slot.field;
  }

  // The length of a sub-record measured earlier, about to be written next.
  std::size_t upcoming_size(const Message& record) const {
    // Must run before write(record) advances next_; a plain record's length comes from the cache
    // ByteSizeLong filled.
    return plan_for(record.GetDescriptor()).is_plain
               ? static_cast<std::size_t>(record.GetCachedSize())
               : sizes_[next_];
  }

  std::size_t measure_field(const Reflection* reflection, const Message& record,
                            const FieldDescriptor* field) {
    // Each entry is a length-delimited record under the map field's number: key, length varint,
    // then the entry's body.
    if (field->is_map()) {
      std::size_t total = 0;
      const int count = reflection->FieldSize(record, field);
      for (int i = 0; i < count; ++i) {
        const std::size_t entry = measure_entry(reflection->GetRepeatedMessage(record, field, i));
        total += key_size(field) + wire::varint_size(entry) + entry;
      }
      return total;
    }
    if (field->is_repeated()) {
      const int count = reflection->FieldSize(record, field);
      // An empty repeated field writes nothing, not even a packed head with length zero.
      if (count == 0) return 0;
      if (field->is_packed()) {
        // Example: int32 values 1, 2 and 300 give data 1 + 1 + 2 = 4; for field 4 the total is 1 +
        // 1 + 4 = 6.
        const std::size_t data = packed_size(reflection, record, field, count);
        return key_size(field) + wire::varint_size(data) + data;
      }
      std::size_t total = 0;
      for (int i = 0; i < count; ++i) {
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
          const std::size_t sub = measure(reflection->GetRepeatedMessage(record, field, i));
          total += key_size(field) + wire::varint_size(sub) + sub;
        } else {
          total += key_size(field) + value_size(field, read_scalar(reflection, record, field, i));
        }
      }
      return total;
    }
    // HasField also reports false for a proto3 scalar at its default, so such a scalar is left
    // out.
    if (!reflection->HasField(record, field)) return 0;
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      const std::size_t sub = measure(reflection->GetMessage(record, field));
      return key_size(field) + wire::varint_size(sub) + sub;
    }
    return key_size(field) + value_size(field, read_scalar(reflection, record, field, 0));
  }

  static std::size_t packed_size(const Reflection* reflection, const Message& record,
                                 const FieldDescriptor* field, int count) {
    std::size_t data = 0;
    // write_field recomputes this sum instead of storing it, so packed data takes no slot in
    // sizes_.
    for (int i = 0; i < count; ++i) data += value_size(field, read_scalar(reflection, record, field, i));
    return data;
  }

  // A map entry leaves out a key or value equal to its default.
  std::size_t measure_entry(const Message& entry) {
    const Descriptor* type = entry.GetDescriptor();
    const Reflection* reflection = entry.GetReflection();
    const FieldDescriptor* key = type->map_key();
    const FieldDescriptor* value = type->map_value();
    // Every entry gets a slot, even one of length zero, and write_entry consumes each in the same
    // order.
    const std::size_t index = sizes_.size();
    sizes_.push_back(0);
    std::size_t total = 0;
    if (Scalar k = read_scalar(reflection, entry, key, 0); !is_default(key, k)) {
      total += key_size(key) + value_size(key, k);
    }
    if (value->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      const std::size_t sub = measure(reflection->GetMessage(entry, value));
      // A value record with nothing set measures 0 and is left out, so an entry with a default key
      // and an empty value has length 0.
      if (sub != 0) total += key_size(value) + wire::varint_size(sub) + sub;
    } else if (Scalar v = read_scalar(reflection, entry, value, 0); !is_default(value, v)) {
      total += key_size(value) + value_size(value, v);
    }
    sizes_[index] = total;
    return total;
  }

  std::uint8_t* write_key(const FieldDescriptor* field, wire::WireType type, std::uint8_t* out) {
    return wire::put_varint(wire::make_key(field->number(), type), out);
  }

  std::uint8_t* write_sub(const FieldDescriptor* field, const Message& sub, std::uint8_t* out) {
    out = write_key(field, wire::k_length_delimited, out);
    // The length is read before write(sub) advances next_, so it is the slot measure reserved for
    // sub.
    out = wire::put_varint(upcoming_size(sub), out);
    return write(sub, out);
  }

  std::uint8_t* write_field(const Reflection* reflection, const Message& record,
                            const FieldDescriptor* field, std::uint8_t* out) {
    // This is an element's own wire type; a packed field instead writes one length-delimited key
    // for all its elements.
    const wire::WireType type = wire::wire_type_of(field->type());
    if (field->is_map()) {
      const int count = reflection->FieldSize(record, field);
      for (int i = 0; i < count; ++i) {
        out = write_entry(field, reflection->GetRepeatedMessage(record, field, i), out);
      }
      return out;
    }
    if (field->is_repeated()) {
      const int count = reflection->FieldSize(record, field);
      if (count == 0) return out;
      if (field->is_packed()) {
        out = write_key(field, wire::k_length_delimited, out);
        // The same sum measure used, so the prefix matches the bytes put below it.
        out = wire::put_varint(packed_size(reflection, record, field, count), out);
        for (int i = 0; i < count; ++i) out = put_value(field, read_scalar(reflection, record, field, i), out);
        return out;
      }
      for (int i = 0; i < count; ++i) {
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
          out = write_sub(field, reflection->GetRepeatedMessage(record, field, i), out);
        } else {
          out = write_key(field, type, out);
          out = put_value(field, read_scalar(reflection, record, field, i), out);
        }
      }
      return out;
    }
    if (!reflection->HasField(record, field)) return out;
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      return write_sub(field, reflection->GetMessage(record, field), out);
    }
    out = write_key(field, type, out);
    return put_value(field, read_scalar(reflection, record, field, 0), out);
  }

  std::uint8_t* write_entry(const FieldDescriptor* field, const Message& entry, std::uint8_t* out) {
    const Descriptor* type = entry.GetDescriptor();
    const Reflection* reflection = entry.GetReflection();
    const FieldDescriptor* key = type->map_key();
    const FieldDescriptor* value = type->map_value();
    out = write_key(field, wire::k_length_delimited, out);
    // The entry's slot is used first, as measure_entry reserved it before measuring the value.
    out = wire::put_varint(sizes_[next_++], out);
    if (Scalar k = read_scalar(reflection, entry, key, 0); !is_default(key, k)) {
      out = write_key(key, wire::wire_type_of(key->type()), out);
      out = put_value(key, k, out);
    }
    if (value->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      const Message& sub = reflection->GetMessage(entry, value);
      // A zero size means measure counted no nested record under this value, so skipping the
      // value's one slot keeps next_ aligned; a plain value took no slot at all.
      if (upcoming_size(sub) != 0) {
        out = write_sub(value, sub, out);
      } else if (!plan_for(sub.GetDescriptor()).is_plain) {
        ++next_;  // an empty value is left out; skip its remembered size
      }
    } else if (Scalar v = read_scalar(reflection, entry, value, 0); !is_default(value, v)) {
      out = write_key(value, wire::wire_type_of(value->type()), out);
      out = put_value(value, v, out);
    }
    return out;
  }

  // Lengths of non-plain records and map entries in pre-order; one Encoder serves one measure
  // followed by one write.
  std::vector<std::size_t> sizes_;
  // Index of the next slot write will consume.
  std::size_t next_ = 0;
};

}  // namespace

std::string EncodeError::to_string() const {
  return "failed to encode Protobuf message; insufficient buffer capacity (required: " +
         std::to_string(required) + ", remaining: " + std::to_string(remaining) + ")";
}

std::size_t encoded_len(const Message& record) {
  silence_protobuf_logging();
  Encoder encoder;
  // Measure only; the cached sizes of plain parts stay filled.
  return encoder.measure(record);
}

void encode_append(const Message& record, std::string& buffer) {
  silence_protobuf_logging();
  Encoder encoder;
  const std::size_t size = encoder.measure(record);
  const std::size_t start = buffer.size();
  // Resizing first keeps the earlier contents and lets write fill exactly the new tail of `size`
  // bytes in place.
  buffer.resize(start + size);
  encoder.write(record, reinterpret_cast<std::uint8_t*>(buffer.data()) + start);
}

std::string encode(const Message& record) {
  std::string buffer;
  encode_append(record, buffer);
  return buffer;
}

void append_field_head(int number, std::size_t length, std::string& buffer) {
  // A varint of a 64-bit value takes at most ten bytes, and two are written.
  std::uint8_t head[2 * 10];
  // Only the key and length go out; the caller appends the field's body of `length` bytes.
  std::uint8_t* end = wire::put_varint(wire::make_key(number, wire::k_length_delimited), head);
  end = wire::put_varint(length, end);
  buffer.append(reinterpret_cast<const char*>(head), static_cast<std::size_t>(end - head));
}

std::size_t field_head_len(int number, std::size_t length) {
  // Counts exactly the bytes append_field_head appends for the same arguments.
  return wire::varint_size(wire::make_key(number, wire::k_length_delimited)) +
         wire::varint_size(length);
}

Result<std::size_t, EncodeError> encode_into(const Message& record,
                                             std::span<std::uint8_t> destination) {
  silence_protobuf_logging();
  Encoder encoder;
  const std::size_t size = encoder.measure(record);
  // When the record does not fit nothing is written, and the error reports the needed and
  // available byte counts.
  if (size > destination.size()) {
    return tl::unexpected(EncodeError{size, destination.size()});
  }
  encoder.write(record, destination.data());
  // The number of bytes written, all at the start of destination.
  return size;
}

}  // namespace qel::protos
