#include "libxid/src/id.h"

#include "codecs/src/base32hex.h"

namespace qel::xid {

ID::ID(const std::array<std::uint8_t, k_id_len>& bytes) : bytes_(bytes) {}

// 96 bits leave one bit over: it fills the top of the last character, zeros below it.
std::string ID::encode() const { return encode_base32hex(to_vec()); }

std::string ID::to_vec() const { return std::string(bytes_.begin(), bytes_.end()); }

std::string to_string(const ID& id) { return id.encode(); }

std::ostream& operator<<(std::ostream& out, const ID& id) { return out << id.encode(); }

}  // namespace qel::xid
