#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

// How a printed byte string is written. Command-line words "hex-str", "uuid", "int-array",
// "hex-array", "base64"; batch files and the debug form use the member names.
enum class BinFormat : std::uint8_t { HexStr, Uuid, IntArray, HexArray, Base64 };

constexpr auto describe(Tag<BinFormat>) {
  return choice("BinFormat", unit("HexStr", BinFormat::HexStr), unit("Uuid", BinFormat::Uuid),
                unit("IntArray", BinFormat::IntArray), unit("HexArray", BinFormat::HexArray),
                unit("Base64", BinFormat::Base64));
}

// `bytes` in `format`: "0010ff", "00010203-...", "[0, 16, 255]", "[0x0, 0x10, 0xff]", "ABD/".
// The uuid form needs exactly 16 bytes: "invalid length: expected 16 bytes, found {n}".
CliResult<std::string> render_bytes(BinFormat format, std::string_view bytes);

// Writes `bytes` in `format` as one line on standard output. A format in `unsupported` fails
// with "Unsupported format" before the bytes are looked at; on failure nothing is written.
CliResult<void> print_bytes(BinFormat format, std::string_view bytes,
                            std::initializer_list<BinFormat> unsupported = {});

}  // namespace qel::cli
