/*
 * Reads YAML text into a tree of YamlNode values through libyaml's event parser, under the byte,
 * depth, item, key and alias limits of YamlLimits. TreeBuilder pulls one event at a time into
 * event_ and builds nodes recursively from it; anchored nodes are kept as copies that aliases
 * later return, and merge keys are folded into each mapping once it is read. parse_yaml_tree
 * builds a whole single-document tree, YamlItemReader hands out the items of a top-level sequence
 * one by one with the same builder, and parse_yaml reduces a failure to a TextError.
 */
#include "sdk/src/text/yaml_node.h"

#include <yaml.h>

#include <algorithm>
#include <map>
#include <new>

namespace qel {
namespace {

std::string place(const yaml_mark_t& mark) {
  // libyaml's marks count from 0, while messages count lines and columns from 1.
  return "line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

using Fault = YamlFailure::Kind;

tl::unexpected<YamlFailure> failure(Fault kind, std::string message, std::size_t limit = 0) {
  YamlFailure f;
  f.kind = kind;
  f.message = std::move(message);
  f.limit = limit;
  return tl::unexpected(std::move(f));
}

tl::unexpected<YamlFailure> failure_at(Fault kind, std::string message, const yaml_mark_t& mark,
                                       std::size_t limit = 0) {
  auto f = failure(kind, std::move(message), limit);
  f.value().line = mark.line + 1;
  f.value().column = mark.column + 1;
  return f;
}

tl::unexpected<YamlFailure> parser_error(const yaml_parser_t& p) {
  std::string message = p.problem != nullptr ? p.problem : "unknown YAML error";
  // reason keeps the problem and its context without any position, while message adds them: a
  // nonzero mark gives "at line L column C", and otherwise a nonzero byte offset gives "at
  // position P".
  std::string reason = message;
  if (p.problem_mark.line != 0 || p.problem_mark.column != 0) {
    message += " at " + place(p.problem_mark);
  } else if (p.problem_offset != 0) {
    message += " at position " + std::to_string(p.problem_offset);
  }
  if (p.context != nullptr) {
    message += ", ";
    message += p.context;
    reason += ", ";
    reason += p.context;
    const bool same = p.context_mark.line == p.problem_mark.line &&
                      p.context_mark.column == p.problem_mark.column;
    // The context's place is added only when it is known and differs from the problem's, so one
    // place is not printed twice.
    if ((p.context_mark.line != 0 || p.context_mark.column != 0) && !same) {
      message += " at " + place(p.context_mark);
    }
  }
  auto f = failure_at(Fault::Syntax, std::move(message), p.problem_mark);
  f.value().reason = std::move(reason);
  return f;
}

// A merge key: a plain, untagged "<<".
bool is_merge_key(const YamlNode& key) {
  // A quoted or tagged "<<" stays an ordinary key.
  return key.kind == YamlNode::Kind::Scalar && key.style == YamlNode::Style::Plain &&
         key.tag.empty() && key.text == "<<";
}

}  // namespace

namespace yaml_detail {

// Builds the tree from the parser's events: a whole document, or the items of its top-level
// sequence one at a time.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const YamlLimits& limits) : limits_(limits) {
    // libyaml reads the string input in place, so the text must outlive the builder.
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~TreeBuilder() {
    yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  tl::expected<YamlNode, YamlFailure> run() {
    // After begin_document, event_ holds the root's first event; node consumes events through the
    // root's last, so end_document sees what follows the root.
    QEL_TRY(begin_document());
    auto root = node(0);
    if (!root) return root;
    QEL_TRY(end_document());
    return root;
  }

  // Reads up to the top-level node's first event: true when it starts a sequence, whose items
  // next_item then reads.
  tl::expected<bool, YamlFailure> open_sequence() {
    QEL_TRY(begin_document());
    if (event_.type != YAML_SEQUENCE_START_EVENT) return false;
    // The top-level sequence is at depth 1, so a depth limit of 0 refuses it, with 1 in the
    // failure's limit.
    if (limits_.max_depth < 1) {
      return failure_at(Fault::TooDeep, "recursion limit exceeded at " + place(event_.start_mark),
                        event_.start_mark, 1);
    }
    return true;
  }

  // The top-level sequence's next item, numbered `index` from 0; none after its end, once the
  // rest of the stream is read.
  tl::expected<std::optional<YamlNode>, YamlFailure> next_item(std::size_t index) {
    auto e = next();
    if (!e) return tl::unexpected(e.error());
    if (*e == YAML_SEQUENCE_END_EVENT) {
      QEL_TRY(end_document());
      return std::nullopt;
    }
    // index counts the items already returned, so at most max_sequence_items are read; event_ is
    // the extra item's first event, and the failure points there.
    if (index == limits_.max_sequence_items) {
      return failure_at(Fault::TooManyItems,
                        "sequence exceeds maximum length of " +
                            std::to_string(limits_.max_sequence_items),
                        event_.start_mark, limits_.max_sequence_items);
    }
    // Items are read at depth 1, just as node(0) reads the root sequence's children, so both paths
    // apply the same depth limit.
    auto item = node(1);
    if (!item) return tl::unexpected(item.error());
    return std::optional<YamlNode>(std::move(*item));
  }

 private:
  // Replaces event_ with the next event and returns its type. A failed parse leaves event_
  // empty, which deleting again accepts.
  tl::expected<yaml_event_type_t, YamlFailure> next() {
    // Deleting first frees the previous event's strings, so a node must copy what it needs from
    // event_ before the next event is read.
    yaml_event_delete(&event_);
    if (!yaml_parser_parse(&parser_, &event_)) return parser_error(parser_);
    return event_.type;
  }

  tl::expected<void, YamlFailure> expect(yaml_event_type_t type) {
    auto e = next();
    if (!e) return tl::unexpected(e.error());
    if (*e != type) return failure(Fault::Syntax, "unexpected YAML event");
    return {};
  }

  // The stream's start and its document's start; event_ is then the top-level node's first.
  tl::expected<void, YamlFailure> begin_document() {
    QEL_TRY(expect(YAML_STREAM_START_EVENT));
    auto first = next();
    if (!first) return tl::unexpected(first.error());
    // An empty stream has no document; any other event here is taken as the document's start, and
    // the event after it is the root's first.
    if (*first == YAML_STREAM_END_EVENT) {
      return failure(Fault::NoDocument, "EOF while parsing a value");
    }
    auto e = next();
    if (!e) return tl::unexpected(e.error());
    return {};
  }

  // The document's end and the stream's: a second document is refused.
  tl::expected<void, YamlFailure> end_document() {
    QEL_TRY(expect(YAML_DOCUMENT_END_EVENT));
    auto after = next();
    if (!after) return tl::unexpected(after.error());
    // Anything but the stream's end here is a second document's start.
    if (*after != YAML_STREAM_END_EVENT) {
      return failure(Fault::ManyDocuments,
                     "deserializing from YAML containing more than one document is not "
                     "supported");
    }
    return {};
  }

  // The node whose first event is event_; `ev` is stale once the children are read.
  tl::expected<YamlNode, YamlFailure> node(std::size_t depth) {
    const yaml_event_t& ev = event_;
    YamlNode out;
    out.line = ev.start_mark.line + 1;
    out.column = ev.start_mark.column + 1;
    const auto set_tag = [&](const yaml_char_t* tag) {
      if (tag != nullptr) out.tag = reinterpret_cast<const char*>(tag);
    };
    const char* anchor = nullptr;
    switch (ev.type) {
      case YAML_ALIAS_EVENT: {
        // An alias names an anchor kept earlier. A container's anchor is kept only after its
        // children are read, so an alias inside its own anchor's node is unknown and no cycle can
        // form.
        const std::string name = reinterpret_cast<const char*>(ev.data.alias.anchor);
        const auto found = anchors_.find(name);
        if (found == anchors_.end()) {
          return failure_at(Fault::Aliases, "unknown anchor at " + place(ev.start_mark),
                            ev.start_mark);
        }
        const Anchored& anchored = found->second;
        // The copy stands where the alias does: its nesting adds to the depth here.
        if (depth + anchored.size.height > limits_.max_depth) {
          // Example: with max_depth 3, an alias at depth 2 to a mapping of height 2 reaches 4 and
          // fails.
          return failure_at(Fault::TooDeep, "recursion limit exceeded at " + place(ev.start_mark),
                            ev.start_mark, limits_.max_depth + 1);
        }
        // Each copy costs its nodes and its bytes, so small files cannot expand without bound.
        alias_nodes_ += anchored.size.nodes;
        alias_bytes_ += anchored.size.bytes;
        // The totals add up over the whole builder, so for the item reader they span every item
        // read so far.
        if (alias_nodes_ > limits_.max_alias_nodes || alias_bytes_ > limits_.max_alias_bytes) {
          return failure(Fault::Aliases, "repetition limit exceeded");
        }
        // A fresh copy of the stored node is returned; it keeps the anchored node's own line and
        // column, not the alias's.
        return anchored.node;
      }
      case YAML_SCALAR_EVENT: {
        out.kind = YamlNode::Kind::Scalar;
        // The length is taken from the event, so a scalar holding NUL bytes keeps all of them.
        out.text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
        switch (ev.data.scalar.style) {
          case YAML_SINGLE_QUOTED_SCALAR_STYLE: out.style = YamlNode::Style::SingleQuoted; break;
          case YAML_DOUBLE_QUOTED_SCALAR_STYLE: out.style = YamlNode::Style::DoubleQuoted; break;
          case YAML_LITERAL_SCALAR_STYLE: out.style = YamlNode::Style::Literal; break;
          case YAML_FOLDED_SCALAR_STYLE: out.style = YamlNode::Style::Folded; break;
          // Plain style and any other style libyaml reports both map to Plain.
          default: out.style = YamlNode::Style::Plain; break;
        }
        set_tag(ev.data.scalar.tag);
        // This anchor is kept below the switch, once the scalar is complete.
        if (ev.data.scalar.anchor != nullptr) anchor = reinterpret_cast<const char*>(ev.data.scalar.anchor);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool sequence = ev.type == YAML_SEQUENCE_START_EVENT;
        out.kind = sequence ? YamlNode::Kind::Sequence : YamlNode::Kind::Mapping;
        set_tag(sequence ? ev.data.sequence_start.tag : ev.data.mapping_start.tag);
        const yaml_char_t* a = sequence ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor;
        // The anchor name is copied now because next() frees event_'s strings while the children
        // are read; an empty name means no anchor.
        std::string anchor_name = a != nullptr ? reinterpret_cast<const char*>(a) : "";
        // The root container counts as depth 1 and its children are read at depth + 1; the limit
        // is exceeded when depth + 1 passes max_depth.
        if (depth + 1 > limits_.max_depth) {
          return failure_at(Fault::TooDeep, "recursion limit exceeded at " + place(ev.start_mark),
                            ev.start_mark, depth + 1);
        }
        const yaml_event_type_t end = sequence ? YAML_SEQUENCE_END_EVENT : YAML_MAPPING_END_EVENT;
        for (;;) {
          // Each event that is not the end starts a child, and node consumes that child's events
          // up to its last; for a mapping the children alternate key and value.
          auto e = next();
          if (!e) return tl::unexpected(e.error());
          if (*e == end) break;
          // The count is checked before each further child is read, so a sequence holds at most
          // max_sequence_items; event_ is the extra child's first event.
          if (sequence && out.children.size() == limits_.max_sequence_items) {
            return failure_at(Fault::TooManyItems,
                              "sequence exceeds maximum length of " +
                                  std::to_string(limits_.max_sequence_items),
                              event_.start_mark, limits_.max_sequence_items);
          }
          auto child = node(depth + 1);
          if (!child) return child;
          out.children.push_back(std::move(*child));
        }
        if (!sequence) QEL_TRY(finish_mapping(out));
        // The anchor keeps the mapping after its merges, so each alias copies the merged form.
        if (!anchor_name.empty()) keep_anchor(anchor_name, out);
        return out;
      }
      default:
        // An end, document or stream event where a node should start is a syntax error.
        return failure(Fault::Syntax, "unexpected YAML event");
    }
    if (anchor != nullptr) keep_anchor(anchor, out);
    return out;
  }

  // Applies merge keys and checks the number of keys.
  tl::expected<void, YamlFailure> finish_mapping(YamlNode& mapping) {
    // Each "<<" entry is replaced, in its place, by the entries it merges, and all other pairs are
    // moved over in their order.
    if (limits_.merge_keys) {
      std::vector<YamlNode> entries;
      entries.reserve(mapping.children.size());
      for (std::size_t i = 0; i + 1 < mapping.children.size(); i += 2) {
        YamlNode& key = mapping.children[i];
        YamlNode& value = mapping.children[i + 1];
        if (!is_merge_key(key)) {
          entries.push_back(std::move(key));
          entries.push_back(std::move(value));
          continue;
        }
        QEL_TRY(take_merged(value, entries));
      }
      mapping.children = std::move(entries);
    }
    // The key count is checked after merging, so merged entries count too; the failure points at
    // the mapping's start.
    if (mapping.entry_count() > limits_.max_mapping_keys) {
      YamlFailure f;
      f.kind = Fault::TooManyKeys;
      f.message = "mapping exceeds maximum of " + std::to_string(limits_.max_mapping_keys) + " keys";
      f.limit = limits_.max_mapping_keys;
      f.line = mapping.line;
      f.column = mapping.column;
      return tl::unexpected(std::move(f));
    }
    return {};
  }

  // The entries of a merge key's value, a mapping or a sequence of mappings, in order.
  static tl::expected<void, YamlFailure> take_merged(YamlNode& value, std::vector<YamlNode>& out) {
    // Children are moved out of the merge value; the value is discarded with the old children when
    // mapping.children is replaced.
    const auto take = [&](YamlNode& mapping) {
      for (auto& child : mapping.children) out.push_back(std::move(child));
    };
    // A merged mapping was finished when it was built, or was copied from an anchor kept after
    // finishing, so its own merge keys are already resolved.
    if (value.is_mapping()) {
      take(value);
      return {};
    }
    if (value.is_sequence()) {
      // Every item is checked before any is taken, so a bad item leaves out unchanged by this
      // merge key.
      for (auto& item : value.children) {
        if (!item.is_mapping()) return bad_merge(item);
      }
      for (auto& item : value.children) take(item);
      return {};
    }
    return bad_merge(value);
  }

  static tl::unexpected<YamlFailure> bad_merge(const YamlNode& at) {
    YamlFailure f;
    f.kind = Fault::BadMerge;
    f.message = "expected a mapping or a sequence of mappings to merge at line " +
                std::to_string(at.line) + " column " + std::to_string(at.column);
    f.line = at.line;
    f.column = at.column;
    return tl::unexpected(std::move(f));
  }

  // What a copy of a subtree costs and how deep it nests.
  struct TreeSize {
    std::size_t height = 0;  // nesting of sequences and mappings; 0 for a scalar
    std::size_t nodes = 0;
    std::size_t bytes = 0;  // held text: scalars and tags
  };

  // Recursion is bounded: every tree built here passed the depth check.
  static TreeSize size_of(const YamlNode& n) {
    // Example: {a: [1, 2]} has height 2 (the mapping above the sequence), 5 nodes, and 3 bytes of
    // text plus its tags' lengths.
    TreeSize size{0, 1, n.text.size() + n.tag.size()};
    for (const auto& c : n.children) {
      const TreeSize child = size_of(c);
      size.height = std::max(size.height, child.height);
      size.nodes += child.nodes;
      size.bytes += child.bytes;
    }
    if (n.kind != YamlNode::Kind::Scalar) ++size.height;
    return size;
  }

  struct Anchored {
    YamlNode node;
    TreeSize size;
  };

  void keep_anchor(const std::string& name, const YamlNode& node) {
    // Assignment replaces an earlier anchor of the same name, so an alias copies the latest one
    // defined before it; the size is computed once here rather than at each alias.
    anchors_[name] = Anchored{node, size_of(node)};
  }

  yaml_parser_t parser_;
  const YamlLimits& limits_;
  yaml_event_t event_{};
  std::map<std::string, Anchored> anchors_;
  std::size_t alias_nodes_ = 0;
  std::size_t alias_bytes_ = 0;
};

}  // namespace yaml_detail

tl::expected<YamlNode, YamlFailure> parse_yaml_tree(std::string_view text,
                                                    const YamlLimits& limits) {
  // The byte limit is checked before libyaml sees any text.
  if (text.size() > limits.max_bytes) {
    return failure(Fault::TooLong, "document exceeds maximum length of " +
                                       std::to_string(limits.max_bytes) + " bytes",
                   limits.max_bytes);
  }
  try {
    yaml_detail::TreeBuilder builder(text, limits);
    return builder.run();
  } catch (const std::bad_alloc&) {
    // The limits keep aliases small; a document too large in itself still ends in an error.
    return failure(Fault::TooLong, "not enough memory to read the YAML document");
  }
}

YamlItemReader::YamlItemReader(std::string_view text, const YamlLimits& limits)
    : text_(text), limits_(limits) {}

YamlItemReader::~YamlItemReader() = default;

tl::expected<bool, YamlFailure> YamlItemReader::open() {
  if (text_.size() > limits_.max_bytes) {
    return failure(Fault::TooLong, "document exceeds maximum length of " +
                                       std::to_string(limits_.max_bytes) + " bytes",
                   limits_.max_bytes);
  }
  try {
    builder_ = std::make_unique<yaml_detail::TreeBuilder>(text_, limits_);
    return builder_->open_sequence();
  } catch (const std::bad_alloc&) {
    return failure(Fault::TooLong, "not enough memory to read the YAML document");
  }
}

// open must have created builder_ first. items_ counts the items returned so far and is the index
// that next_item checks against the item limit.
tl::expected<std::optional<YamlNode>, YamlFailure> YamlItemReader::next() {
  try {
    auto item = builder_->next_item(items_);
    // Only a returned item is counted; the end of the sequence and failures leave items_
    // unchanged.
    if (item && *item) ++items_;
    return item;
  } catch (const std::bad_alloc&) {
    return failure(Fault::TooLong, "not enough memory to read the YAML document");
  }
}

TextResult<YamlNode> parse_yaml(std::string_view text, const YamlLimits& limits) {
  auto tree = parse_yaml_tree(text, limits);
  if (!tree) {
    // Only message, line and column carry over; the failure's kind, limit and reason are dropped.
    return tl::unexpected(TextError{std::move(tree.error().message), tree.error().line,
                                    tree.error().column});
  }
  return std::move(*tree);
}

}  // namespace qel
