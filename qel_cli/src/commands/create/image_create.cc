/*
 * Stores one image. image_bytes reads the bytes from a file, within k_image_file_bound, or decodes
 * base64 text; the file wins when both are set. create_image then asks the run for its image
 * client and puts the bytes under the image's name.
 */
#include "qel_cli/src/commands/create/image_create.h"

#include "codecs/src/read_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "sdk/src/error/qel_error.h"
#include "codecs/src/base64.h"

namespace qel::cli {
namespace {

CliResult<std::string> image_bytes(const CreateImage& args) {
  if (args.file) {
    auto file = ReadOnlyFile::open(*args.file);
    if (!file) return cli_fail("could not read image file: " + *args.file);
    return bytes_or_error(read_within(*file, k_image_file_bound, *args.file));
  }
  if (args.data) {
    auto bytes = decode_base64(*args.data);
    if (!bytes) return cli_fail("invalid base64 data");
    return std::move(*bytes);
  }
  return cli_fail("neither image file or data given");
}

}  // namespace

CliResult<void> create_image(const CreateImage& args, CreateRun& run) {
  auto bytes = image_bytes(args);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  // The client is requested only after the bytes are read, so bad input fails even without a
  // server address.
  auto images = run.image_client();
  if (!images) return tl::unexpected(std::move(images.error()));
  auto stored = images->put_image(args.name, *bytes);
  if (!stored) return tl::unexpected(CliError(std::move(stored.error())));
  return {};
}

}  // namespace qel::cli
