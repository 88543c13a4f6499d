#include "sdk/src/types/pretty_print.h"

#include <mutex>

#include "sdk/src/types/json_writer.h"
#include "sdk/src/types/ron_writer.h"
#include "sdk/src/types/yaml_writer.h"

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

}  // namespace

void lock_stdout() { stdout_mutex().lock(); }
void unlock_stdout() { stdout_mutex().unlock(); }

PrintResult print_document(Format format, ByteTarget& out, const ValueWalk& walk,
                           bool end_line) {
  Status status;
  {
    BufferedSink line(out, k_line_buffer, true);
    status = write_document(format, line, walk);
    if (status) status = line.flush();
  }
  if (!status) return tl::unexpected(PrintError{PrintError::writer_of(format), status.error()});
  if (!end_line) return {};
  if (auto s = out.write_all("\n"); !s) {
    return tl::unexpected(PrintError{PrintError::writer_of(format), s.error()});
  }
  return {};
}

}  // namespace qel
