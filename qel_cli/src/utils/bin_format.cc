/*
 * Turns a byte string into text in one of the BinFormat forms and prints it as one line.
 * render_bytes hands hex, uuid and base64 to the codec library and builds the two bracketed lists
 * itself; print_bytes checks the caller's refused formats, then renders, and prints only once
 * rendering has succeeded.
 */
#include "qel_cli/src/utils/bin_format.h"

#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "codecs/src/uuid.h"
#include "qel_cli/src/output.h"

namespace qel::cli {
namespace {

// "[" then each byte by `item`, separated by ", ", then "]".
template <class Item>
std::string byte_list(std::string_view bytes, Item item) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes before every byte but the first, so no byte gives "[]" and one byte gives
    // "[7]".
    if (i > 0) out += ", ";
    out += item(static_cast<unsigned char>(bytes[i]));
  }
  return out + "]";
}

std::string short_hex(unsigned value) {
  constexpr char k_digits[] = "0123456789abcdef";
  std::string out = "0x";
  // A byte below 16 gets a single digit: 5 gives "0x5", while 16 gives "0x1" then "0x10".
  if (value >= 16) out.push_back(k_digits[value >> 4]);
  out.push_back(k_digits[value & 0x0f]);
  return out;
}

}  // namespace

CliResult<std::string> render_bytes(BinFormat format, std::string_view bytes) {
  switch (format) {
    case BinFormat::HexStr:
      return encode_hex(bytes);
    case BinFormat::Uuid: {
      auto uuid = uuid_from_bytes(bytes);
      if (!uuid) return tl::unexpected(CliError(uuid.error()));
      return format_uuid(*uuid);
    }
    case BinFormat::IntArray:
      return byte_list(bytes, [](unsigned b) { return std::to_string(b); });
    case BinFormat::HexArray:
      return byte_list(bytes, short_hex);
    case BinFormat::Base64:
      return encode_base64(bytes);
  }
  // Reached only by a value outside the enumerators, since every listed case returns.
  return cli_fail("Unsupported format");
}

CliResult<void> print_bytes(BinFormat format, std::string_view bytes,
                            std::initializer_list<BinFormat> unsupported) {
  for (BinFormat refused : unsupported) {
    // Refused formats are checked before rendering, so a uuid refusal wins over a wrong length.
    if (refused == format) return cli_fail("Unsupported format");
  }
  auto text = render_bytes(format, bytes);
  if (!text) return tl::unexpected(std::move(text.error()));
  return print_line(*text);
}

}  // namespace qel::cli
