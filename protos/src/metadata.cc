#include "protos/src/metadata.h"

#include <string>

#include "protos/src/codec.h"

namespace qel::protos {

google::protobuf::Any pack_metadata(std::string_view type_url,
                                    const google::protobuf::Message& record) {
  google::protobuf::Any entry;
  entry.set_type_url(std::string(type_url));
  entry.set_value(encode(record));
  return entry;
}

bool unpack_metadata(const google::protobuf::Any& entry, std::string_view type_url,
                     google::protobuf::Message& record) {
  // Whole and case-sensitive: a host prefix, other letter case or a trailing blank is another kind.
  if (entry.type_url() != type_url) return false;
  return decode_into(entry.value(), record).has_value();
}

sdk::metadata::Memo memo(std::string_view text) {
  sdk::metadata::Memo record;
  record.set_plaintext(std::string(text));
  return record;
}

}  // namespace qel::protos
