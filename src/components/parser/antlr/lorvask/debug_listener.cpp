// The trace listener of debug parses.
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "components/parser/antlr/lorvask/debug_listener.h"

#include <algorithm>

#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/utils.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

// Puts the separator before each part except the first, so {"a", "b"} with "." gives "a.b", one
// part comes back bare and an empty list gives "".
std::string join(const std::vector<std::string> &parts, const char *sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// Keeps the first occurrence of each item in its place: a, b, a becomes a, b. The scan of the
// result for each item is quadratic, so the cost grows with the depth of the open path.
std::vector<std::string> deduplicate_preserve_order(const std::vector<std::string> &items) {
  std::vector<std::string> out;
  for (const std::string &item : items)
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  return out;
}

// {'name': ['hash', ...], ...} over the rule nodes of each list.
std::string node_lists_repr(const std::vector<std::pair<std::string, ValueList>> &values) {
  // A list without rule nodes keeps its name with empty brackets, as in {'expr': ['h1', 'h2'],
  // 'op': []}.
  std::vector<std::string> entries;
  for (const auto &[name, nodes] : values) {
    std::vector<std::string> hashes;
    for (const Value &n : nodes)
      if (is_rule_node(n)) hashes.push_back(shared::py_repr_str(walk_node(n)->hash()));
    entries.push_back(shared::py_repr_str(name) + ": [" + join(hashes, ", ") + "]");
  }
  return "{" + join(entries, ", ") + "}";
}

// The value goes between the quotes unchanged, so a caller with free text must pass it through
// xml_encode first.
std::string attribute(const char *name, const std::string &value) {
  return std::string("\n") + name + "=\"" + value + "\"";
}

// A node without a position yields an empty attribute, start_line="", rather than a made-up
// number.
std::string position_text(const std::optional<TokenPosition> &p, bool line) {
  if (!p) return "";
  return std::to_string(line ? p->line : p->column);
}

}  // namespace

// Unsigned arithmetic makes the multiplication wrap modulo 2^64, and reading bytes as unsigned
// char keeps those above 127 from being sign-extended. The final cast can give a negative number:
// "a" hashes to 0xAF63DC4C8601EC8C, whose top bit is set, so identifiers such as "terminal_-..."
// are normal.
int64_t terminal_text_hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return static_cast<int64_t>(h);
}

// Null contexts are replaced by the default ones because visitErrorNode dereferences them
// unchecked. A null sink is kept as it is and turns write_log into a no-op.
DebugListener::DebugListener(std::shared_ptr<TarnwickDebuggerSink> antlr_debugger_,
                             std::shared_ptr<const ParserContexts> parser_rule_contexts_)
    : antlr_debugger(std::move(antlr_debugger_)),
      parser_rule_contexts(parser_rule_contexts_ ? std::move(parser_rule_contexts_) : lorvask_default_contexts()) {}


// The single way to the sink, so masking applied here covers rule, terminal and error elements
// alike.
void DebugListener::write_log(const std::string &log) {
  if (antlr_debugger) antlr_debugger->write_log(secret_texts.empty() ? log : mask_secret_texts(log, secret_texts));
}

// Appends one record to global_nodes even without a sink, then writes the opening tag only;
// exitEveryRule writes the matching end tag, which nests the elements of the children between the
// two.
void DebugListener::enterEveryRule(const Value &ctx) {
  const WalkNode &node = *walk_node(ctx);
  // An empty path means the root of a walk. Its secret texts are gathered before anything is
  // written and then serve every node below it.
  if (global_path.empty()) secret_texts = secret_texts_of(ctx);
  // Pushed before local_path is built, so the node's own hash is part of it. The raw path keeps
  // repeated hashes, since exitEveryRule pops exactly one entry per node.
  global_path.push_back(node.hash());
  const std::string class_name = node.class_name_or_empty();
  const std::vector<std::string> local_path = deduplicate_preserve_order(global_path);
  const std::string value = xml_encode(node.getText());
  // The Value is held in a local because the raw pointer taken from it is used further down.
  const Value parent_node = node.parent();
  const WalkNode *parent = walk_node(parent_node);
  const std::string parent_hash = parent ? parent->hash() : "";

  std::vector<std::string> children;
  // Token leaves are passed over here; they get their own element from visitTerminal.
  for (const Value &child : node.children()) {
    if (!is_rule_node(child)) continue;
    const WalkNode &c = *walk_node(child);
    children.push_back(shared::py_repr_str(c.hash()) + ": (" + shared::py_repr_str(xml_encode(c.getText())) + ", " +
                       shared::py_repr_str(c.class_name_or_empty()) + ")");
  }
  const std::vector<std::string> path = node.path();

  ValueList local;
  for (const auto &h : local_path) local.push_back(Value(h));
  ValueList path_values;
  for (const auto &h : path) path_values.push_back(Value(h));
  // "len" is the count before this record is added, so it equals the record's index, 0 for the
  // first. The value is masked here because records do not pass through write_log.
  global_nodes.push_back(Value(shared::ValueMap{{"len", Value(static_cast<int64_t>(global_nodes.size()))},
                                                {"hash", Value(node.hash())},
                                                {"class_name", Value(class_name)},
                                                {"path", Value(std::move(path_values))},
                                                {"local_path", Value(std::move(local))},
                                                {"value", Value(mask_secret_texts(value, secret_texts))},
                                                {"parent", Value(parent_hash)}}));

  const auto start = node.start_position(), stop = node.stop_position();
  std::string element = "\n<Rule";
  element += attribute("hash", node.hash());
  element += attribute("class_name", xml_encode(class_name));
  element += attribute("path", xml_encode(join(path, ".")));
  element += attribute("local_path", xml_encode(join(local_path, ".")));
  element += attribute("value", value);
  element += attribute("parent", xml_encode(parent_hash));
  element += attribute("children", xml_encode("{" + join(children, ", ") + "}"));
  element += attribute("methods", xml_encode(node_lists_repr(node.method_values())));
  element += attribute("attributes", xml_encode(node_lists_repr(node.attribute_values())));
  element += attribute("start_line", position_text(start, true));
  element += attribute("start_column", position_text(start, false));
  element += attribute("stop_line", position_text(stop, true));
  element += attribute("stop_column", position_text(stop, false));
  element += "\n>";
  write_log(element);
}

// The guard keeps an exit without a matching enter from popping an empty vector, which would be
// undefined behaviour.
void DebugListener::exitEveryRule(const Value &) {
  if (!global_path.empty()) global_path.pop_back();
  write_log("</Rule>\n");
}

// An error leaf without text is written as "None".
void DebugListener::visitErrorNode(const Value &node) {
  write_log("<visitErrorNode>" + parser_rule_contexts->get_text(node).value_or("None") + "</visitErrorNode>");
}

void DebugListener::visitTerminal(const Value &node) {
  const WalkNode &leaf = *walk_node(node);
  // Credentials written in source properties never reach the trace.
  const std::string text = is_inside_secret_property(node) ? std::string(kRedactedSecret) : leaf.getText();
  const Value parent_node = leaf.parent();
  const WalkNode *parent = walk_node(parent_node);
  std::string element = "\n<Terminal";
  // Hashes the text after replacement, so redacted leaves all share one identifier and the
  // original text does not enter the hash.
  element += attribute("hash", "terminal_" + std::to_string(terminal_text_hash(text)));
  element += attribute("value", xml_encode(text));
  element += attribute("parent", xml_encode(parent ? parent->hash() : ""));
  // A leaf has no exit call, so its element is closed at once.
  element += "\n>\n</Terminal>\n";
  write_log(element);
}

}  // namespace tarnwick::parser
