#include "sdk/src/format/pretty_print.h"

#include <mutex>
#include <string>
#include <string_view>

#include "sdk/src/format/json_writer.h"
#include "sdk/src/format/ron_writer.h"
#include "sdk/src/format/yaml_writer.h"

namespace qel {
namespace {

// A document up to this size reaches its target in one write; a larger one in blocks of it.
constexpr std::size_t k_document_block = 64 * 1024;

std::mutex& stdout_mutex() {
  static std::mutex m;
  return m;
}

Status write_document(Format format, BufferedSink& line, const ValueWalk& walk) {
  switch (format) {
    case Format::Json: {
      JsonWriter w(line);
      return walk(w);
    }
    case Format::Yaml: {
      YamlWriter w(line);
      QEL_TRY(walk(w));
      return w.finish();
    }
    case Format::Raw: {
      RonWriter w(line);
      return walk(w);
    }
    case Format::Csv: {
      // The whole value is one write, so a list becomes one record; the writer's own buffer
      // reaches the line buffer when it is released, also after a failure.
      CsvWriter w(line);
      return w.write(walk);
    }
  }
  return text_error("unknown format");
}

// The failure of a print in `format`, whichever step failed.
tl::unexpected<PrintError> print_failure(Format format, TextError error) {
  return tl::unexpected(PrintError{PrintError::writer_of(format), std::move(error)});
}

// Collects a document's bytes.
class TextTarget final : public ByteTarget {
 public:
  explicit TextTarget(std::string& text) : text_(text) {}
  Status write_all(std::string_view bytes) override {
    text_.append(bytes);
    return {};
  }

 private:
  std::string& text_;
};

// The document and its closing line end, built whole before any byte of it goes out, then
// passed on in one write (a block at a time): a print that fails writes nothing.
Status write_whole(Format format, ByteTarget& out, const ValueWalk& walk) {
  std::string text;
  {
    TextTarget whole(text);
    BufferedSink document(whole, k_document_block, false);
    QEL_TRY(write_document(format, document, walk));
    document.put('\n');
    QEL_TRY(document.flush());
  }
  for (std::size_t at = 0; at < text.size(); at += k_document_block) {
    QEL_TRY(out.write_all(std::string_view(text).substr(at, k_document_block)));
  }
  return {};
}

}  // namespace

PrintResult print_document(Format format, ByteTarget& out, const ValueWalk& walk) {
  if (auto s = write_whole(format, out, walk); !s) {
    return print_failure(format, std::move(s.error()));
  }
  return {};
}

PrintResult print_document_to_stdout(Format format, const ValueWalk& walk) {
  FdTarget stdout_target(1);
  const std::lock_guard<std::mutex> lock(stdout_mutex());
  return print_document(format, stdout_target, walk);
}

}  // namespace qel
