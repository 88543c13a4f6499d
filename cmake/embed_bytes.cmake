# Writes INPUT's bytes into OUTPUT as a C++ array `qel::protos::k_file_descriptor_set_bytes`.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"// Generated from the schema's descriptor set; do not edit.
#include <cstddef>
#include <cstdint>
namespace qel::protos {
extern const std::uint8_t k_file_descriptor_set_bytes[];
extern const std::size_t k_file_descriptor_set_size;
const std::uint8_t k_file_descriptor_set_bytes[] = {
${bytes}
};
const std::size_t k_file_descriptor_set_size = ${byte_count};
}  // namespace qel::protos
")
