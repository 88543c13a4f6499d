#include "sdk/src/format/pretty_print.h"

#include <mutex>

#include "sdk/src/format/json_writer.h"
#include "sdk/src/format/ron_writer.h"
#include "sdk/src/format/yaml_writer.h"

namespace qel {
namespace {

constexpr std::size_t k_line_buffer = 1024;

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

// The document without its closing line end, which standard output writes outside its lock.
Status write_buffered(Format format, ByteTarget& out, const ValueWalk& walk) {
  BufferedSink line(out, k_line_buffer, true);
  QEL_TRY(write_document(format, line, walk));
  return line.flush();
}

PrintResult end_line(Format format, ByteTarget& out) {
  if (auto s = out.write_all("\n"); !s) return print_failure(format, std::move(s.error()));
  return {};
}

}  // namespace

PrintResult print_document(Format format, ByteTarget& out, const ValueWalk& walk) {
  if (auto s = write_buffered(format, out, walk); !s) {
    return print_failure(format, std::move(s.error()));
  }
  return end_line(format, out);
}

PrintResult print_document_to_stdout(Format format, const ValueWalk& walk) {
  FdTarget stdout_target(1);
  Status status;
  {
    const std::lock_guard<std::mutex> lock(stdout_mutex());
    status = write_buffered(format, stdout_target, walk);
  }
  if (!status) return print_failure(format, std::move(status.error()));
  return end_line(format, stdout_target);
}

}  // namespace qel
