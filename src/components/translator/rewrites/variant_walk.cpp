// Walk, array rewriting, node analysis and formulas of the VARIANT rewrite.
#include "components/translator/rewrites/variant_walk.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/variant_naming.h"
#include "components/translator/rewrites/variant_serialization.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/json_reader.h"
#include "shared/json_writer.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator::rewrites {

using shared::ApplicationException;
using shared::JsonNode;

namespace {

// The '#' prefix also covers "#EMPTY", so neither a literal nor the empty parameter is ever taken
// for a feature name. An empty text does not count as a literal.
bool is_literal_text(std::string_view text) { return !text.empty() && text.front() == '#'; }

// The test of the first character spares ordinary names and literals a parse. A text that starts
// with '[' but does not parse gives nullopt, which the callers treat as "not an array" and leave
// unchanged or without identifiers.
std::optional<JsonNode> json_array(const std::string &text) {
  if (text.empty() || text.front() != '[') return std::nullopt;
  try {
    JsonNode node = shared::parse_json(text);
    if (node.kind != JsonNode::Kind::Array) return std::nullopt;
    return node;
  } catch (const shared::JsonParseError &) {
    return std::nullopt;
  }
}

// Only text elements can name a feature. Numbers, nested arrays and other JSON values are never
// looked up or renamed.
bool is_identifier_element(const JsonNode &item) {
  return item.kind == JsonNode::Kind::String && !is_literal_text(item.text);
}

// Writes elements back in the serialized-array form; texts are the
// elements' new texts, other values keep their JSON form.
std::string write_elements(const JsonNode &array, const std::vector<std::optional<std::string>> &texts) {
  // `texts` needs one entry per array item because both are read with the same index. The
  // separator has to stay ", " as in write_serialized_array, since these texts are compared as
  // strings; an empty array gives "[]".
  std::string out = "[";
  for (size_t i = 0; i < array.items.size(); ++i) {
    if (i) out += ", ";
    out += texts[i] ? shared::json_quote(*texts[i]) : shared::json_node_to_text(array.items[i]);
  }
  return out + "]";
}

// A missing entry raises instead of counting as an empty context, because an empty context is a
// valid state that means the node is unvaried. The reference returned points into `node_contexts`.
const ContextMap &context_at(const datamodel::OrderedMap<ContextMap> &node_contexts, const std::string &node_id) {
  const ContextMap *ctx = node_contexts.find(node_id);
  if (!ctx)
    throw ApplicationException(codes::kVariantNodeWithoutContext, "Node " + node_id + " has no entry in node_contexts");
  return *ctx;
}

}  // namespace

// ---- walk ----

DagWalk traverse_dag_with_contexts(const std::vector<std::string> &start_nodes, VariantLookups &lookups) {
  // Breadth-first walk over pairs of name and context. A feature reached under two different
  // contexts becomes two nodes, each with its own identifier, and every queue entry carries its
  // own copy of the context.
  DagWalk out;
  std::unordered_set<std::string> visited;
  std::deque<std::tuple<std::string, ContextMap, int64_t>> queue;
  for (const auto &start : start_nodes) queue.emplace_back(start, ContextMap(), 0);
  while (!queue.empty()) {
    // The entry is moved into local variables before pop_front destroys its slot.
    auto [name, context, depth] = std::move(queue.front());
    queue.pop_front();
    // A variant's own replacements are merged before the identifier is made, so they are part of
    // it. They override what was inherited from downstream: {A: B} met by a variant with {A: C}
    // goes on upstream as {A: C}.
    for (const auto &[key, value] : lookups.get_replacements(name)) context.set(key, value);
    std::string node_id = create_unique_node_name(name, context);
    // The queue is first in, first out, so the first arrival has the smallest depth and later ones
    // are dropped. The same test ends the walk on a cycle, which comes back to an identifier
    // already seen.
    if (!visited.insert(node_id).second) continue;
    out.dag_nodes.emplace_back(node_id, depth);
    out.node_contexts.set(node_id, context);
    // One look-up in the context; a replacement is not looked up again.
    auto resolve = [&ctx = context](const std::string &text) -> const std::string & {
      // With A mapped to B and B mapped to C, A gives B. The reference returned is either into the
      // context or to the argument itself, so it must be used while both are alive. The context is
      // captured under a new name because it is a structured binding.
      const std::string *mapped = ctx.find(text);
      return mapped ? *mapped : text;
    };
    // A literal that is a parameter of its own is queued and becomes a node, while a literal
    // inside an array is skipped. An array gets no node here; its named elements are queued one
    // level deeper, like direct parameters.
    for (const std::string &param : lookups.get_parameters(name)) {
      if (is_serialized_array(param)) {
        for (const std::string &element : get_identifiers_from_array(param))
          queue.emplace_back(resolve(element), context, depth + 1);
      } else {
        queue.emplace_back(resolve(param), context, depth + 1);
      }
    }
  }
  return out;
}

// ---- contextualized nodes ----

void ContextualizedNodes::add(const std::string &node_id, const std::string &feature_name, const ContextMap &context) {
  // An identifier enters the order and the name index only on its first add. Adding it again
  // replaces its context but keeps its place and its first feature name, so named() lists no
  // identifier twice.
  if (contexts_.emplace(node_id, context).second) {
    order_.push_back(node_id);
    by_name_[feature_name].push_back(node_id);
  } else {
    contexts_[node_id] = context;
  }
}

// An unknown name gives a shared empty list, so callers can loop without a test. node_analysis
// finishes all its add() calls before the first look-up, so no list changes while it is being
// read.
const std::vector<std::string> &ContextualizedNodes::named(const std::string &feature_name) const {
  static const std::vector<std::string> kNone;
  auto it = by_name_.find(feature_name);
  return it == by_name_.end() ? kNone : it->second;
}

// An unknown identifier gives the empty context, which cannot be told apart from a node without
// replacements.
const ContextMap &ContextualizedNodes::context_of(const std::string &node_id) const {
  static const ContextMap kEmpty;
  auto it = contexts_.find(node_id);
  return it == contexts_.end() ? kEmpty : it->second;
}

// ---- serialized arrays ----

std::vector<std::string> get_identifiers_from_array(const std::string &array_str) {
  // Names keep their order and their duplicates, and nested arrays are not searched. A text that
  // is no array gives an empty list.
  std::vector<std::string> out;
  if (std::optional<JsonNode> array = json_array(array_str))
    for (const auto &item : array->items)
      if (is_identifier_element(item)) out.push_back(item.text);
  return out;
}

std::string transform_array_identifiers(const std::string &array_str, const ContextMap &replacements,
                                        const ContextualizedNodes &contextualized_nodes,
                                        const datamodel::OrderedMap<ContextMap> &node_contexts) {
  // Each named element is first mapped through the context and then, where possible, pointed at a
  // contextualized node of the mapped name. With A mapped to B and no fitting node for B, ["A",
  // "#EMPTY"] becomes ["B", "#EMPTY"].
  std::optional<JsonNode> array = json_array(array_str);
  if (!array) return array_str;
  std::vector<std::optional<std::string>> texts(array->items.size());
  for (size_t i = 0; i < array->items.size(); ++i) {
    const JsonNode &item = array->items[i];
    // The entry stays nullopt, which makes write_elements keep the element's JSON form.
    if (item.kind != JsonNode::Kind::String) continue;
    if (!is_identifier_element(item)) {
      texts[i] = item.text;
      continue;
    }
    const std::string *mapped = replacements.find(item.text);
    const std::string &target = mapped ? *mapped : item.text;
    // `chosen` points at strings owned by the array, the replacements or the node index, all of
    // which outlive the loop.
    const std::string *chosen = &target;
    // The loop has no break, so the last covering candidate wins. Under node_analysis the
    // candidates come in order of increasing depth, which makes that the deepest one. If none
    // covers the context, the mapped name stays.
    for (const std::string &candidate : contextualized_nodes.named(target)) {
      const ContextMap *ctx = node_contexts.find(candidate);
      if (context_covers(ctx ? *ctx : ContextMap(), replacements, false)) chosen = &candidate;
    }
    texts[i] = *chosen;
  }
  return write_elements(*array, texts);
}

std::string apply_replacements_to_array(const std::string &array_str,
                                        const datamodel::OrderedMap<std::string> &replacements) {
  // Plain renaming with one look-up per name and no regard to contexts. A literal element keeps
  // its text even if the same text is a key of the replacements.
  std::optional<JsonNode> array = json_array(array_str);
  if (!array) return array_str;
  std::vector<std::optional<std::string>> texts(array->items.size());
  for (size_t i = 0; i < array->items.size(); ++i) {
    const JsonNode &item = array->items[i];
    if (item.kind != JsonNode::Kind::String) continue;
    const std::string *mapped = is_identifier_element(item) ? replacements.find(item.text) : nullptr;
    texts[i] = mapped ? *mapped : item.text;
  }
  return write_elements(*array, texts);
}

// ---- analysis ----

namespace {

// Describes one way of wiring a parameter: the error code and case label to raise when no choice
// is possible, and whether a literal replacement may fall back to the last candidate.
struct Choice {
  const char *code;
  const char *label;
  bool literal_exception;
};

// The rules apply in order: a single candidate wins even if it differs from `expected`, then
// `expected` if it is listed, then the literal fallback. For X1 and X2 with X2 expected the result
// is X2; with X3 expected and no fallback it raises. An empty list always raises.
std::string choose(const std::vector<std::string> &candidates, const std::string &expected, const Choice &how,
                   bool replacement_is_literal) {
  if (candidates.size() == 1) return candidates.front();
  if (std::find(candidates.begin(), candidates.end(), expected) != candidates.end()) return expected;
  if (how.literal_exception && replacement_is_literal && !candidates.empty()) return candidates.back();
  throw ApplicationException(how.code, std::string("Case ") + how.label +
                                           ": Too many or not enough choice: " + shared::py_repr_str_list(candidates));
}

// A1 is a parameter that is itself a variant, B1 one that the context replaces, and B2 one that
// merely inherits a non-empty context. Only B1 allows the literal fallback.
constexpr Choice kVariantParam{codes::kVariantAmbiguousA1, "A1", false};
constexpr Choice kReplacedParam{codes::kVariantAmbiguousB1, "B1", true};
constexpr Choice kInheritedParam{codes::kVariantAmbiguousB2, "B2", false};

// Outside any context an element of an array keeps its own name unless it
// is itself a variant: every contextualized node covers the empty context,
// so the last of them would otherwise stand for the plain feature, and the
// unvaried computation would read a varied one.
std::string keep_plain_elements(const std::string &original, const std::string &transformed, VariantLookups &lookups) {
  std::optional<JsonNode> before = json_array(original);
  std::optional<JsonNode> after = json_array(transformed);
  // Elements are paired by index, so the two arrays must have the same length; otherwise the
  // transformed text is returned untouched.
  if (!before || !after || before->items.size() != after->items.size()) return transformed;
  std::vector<std::optional<std::string>> texts(after->items.size());
  for (size_t i = 0; i < after->items.size(); ++i) {
    const JsonNode &item = before->items[i];
    if (after->items[i].kind == JsonNode::Kind::String) texts[i] = after->items[i].text;
    // This runs after the line above so that the plain name overwrites the transformed one. An
    // element with replacements of its own skips it and keeps the transformed text.
    if (is_identifier_element(item) && lookups.get_replacements(item.text).empty()) texts[i] = item.text;
  }
  return write_elements(*after, texts);
}

// Identifiers named `name` whose context equals `context`, else those whose
// context covers it (values compared unless `keys_only`).
std::vector<std::string> context_candidates(const ContextualizedNodes &nodes, const std::string &name,
                                            const ContextMap &context, bool keys_only) {
  // Exact matches shut out merely covering ones. For context {A: B} and nodes under {A: B} and {A:
  // B, C: D}, only the first is returned, where both together could leave choose() without a clear
  // answer. `keys_only` affects the second pass alone.
  std::vector<std::string> out;
  for (const auto &id : nodes.named(name))
    if (same_context(nodes.context_of(id), context)) out.push_back(id);
  if (!out.empty()) return out;
  for (const auto &id : nodes.named(name))
    if (context_covers(nodes.context_of(id), context, keys_only)) out.push_back(id);
  return out;
}

}  // namespace

NodeInfo node_analysis(const std::vector<std::pair<std::string, int64_t>> &dag_nodes,
                       const datamodel::OrderedMap<ContextMap> &node_contexts, VariantLookups &lookups) {
  std::vector<std::pair<std::string, int64_t>> order = dag_nodes;
  // The sort is stable so that nodes of equal depth keep their walk order. That order decides
  // which candidate counts as last and in which order the nodes enter the result.
  std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.second < b.second; });

  // This index must be complete before any parameter is wired, because the node that supplies a
  // parameter usually lies deeper than the node that reads it and so comes later in `order`.
  ContextualizedNodes contextualized;
  for (const auto &[node_id, level] : order) {
    const ContextMap &context = context_at(node_contexts, node_id);
    if (!context.empty()) contextualized.add(node_id, node_feature_name(node_id), context);
  }

  NodeInfo node_info;
  for (const auto &[node_id, level] : order) {
    const std::string name = node_feature_name(node_id);
    const ContextMap &context = context_at(node_contexts, node_id);
    NodeRecord record;
    record.original_name = name;
    record.level = level;
    record.original_parameters = lookups.get_parameters(name);
    // Each original parameter adds exactly one transformed parameter, so the two lists match
    // position by position.
    for (const std::string &param : record.original_parameters) {
      if (is_serialized_array(param)) {
        std::string transformed = transform_array_identifiers(param, context, contextualized, node_contexts);
        if (context.empty()) transformed = keep_plain_elements(param, transformed, lookups);
        record.transformed_parameters.push_back(std::move(transformed));
        continue;
      }
      const std::string expected = create_unique_node_name(param, context);
      // This test comes before the one for an empty context because a variant brings its own
      // replacements and has contextualized nodes even when its reader has no context. All nodes
      // of that name are candidates, whatever their context.
      if (!lookups.get_replacements(param).empty()) {
        record.transformed_parameters.push_back(choose(contextualized.named(param), expected, kVariantParam, false));
      } else if (context.empty()) {
        record.transformed_parameters.push_back(param);
      } else if (const std::string *replacement = context.find(param)) {
        // Candidates carry the replacement's name, not the parameter's, and the values of their
        // contexts must match as well as the keys.
        record.transformed_parameters.push_back(
            choose(context_candidates(contextualized, *replacement, context, false), expected, kReplacedParam,
                   is_literal_text(*replacement)));
      } else {
        // The parameter is not replaced itself but may depend on features that are. If no node has
        // the very same context, covering its keys is enough.
        record.transformed_parameters.push_back(
            choose(context_candidates(contextualized, param, context, true), expected, kInheritedParam, false));
      }
    }
    record.function = lookups.get_function(name);
    record.replacements = context;
    node_info.set(node_id, std::move(record));
  }
  return node_info;
}

// ---- formulas ----

namespace {

// Builds formulas from the suppliers up, so that a node's text and digest can be put together from
// finished ones. An object serves for one run, as run() moves the result out.
class FormulaBuilder {
 public:
  explicit FormulaBuilder(const NodeInfo &node_info) : node_info_(node_info) {}

  NodeFormulas run() {
    // Starting from every node also reaches those that no parameter names. Nodes finished under an
    // earlier root return at once.
    for (const auto &[node_id, record] : node_info_) visit(node_id);
    return std::move(out_);
  }

 private:
  // No mark means not reached yet, Open means still on the stack, and Done means that text and
  // digest are stored.
  enum class Mark { Open, Done };

  // The look-up among the nodes comes before the array reading, in the same order as in piece().
  // If the two differed, piece() could meet a node that was never visited as a child. Literals add
  // nothing.
  void children_of(const std::string &param, std::vector<std::string> &out) const {
    if (node_info_.contains(param)) {
      out.push_back(param);
    } else if (std::optional<std::vector<std::string>> items = read_serialized_array(param)) {
      for (const auto &item : *items) children_of(item, out);
    }
  }

  // Post-order over the nodes that transformed parameters name, with an
  // explicit stack.
  void visit(const std::string &root) {
    if (marks_.contains(root)) return;
    struct Frame {
      std::string id;
      std::vector<std::string> children;
      size_t next = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](const std::string &id) {
      marks_[id] = Mark::Open;
      Frame f{id, {}, 0};
      // The look-up cannot fail here, since identifiers come either from the keys of `node_info_`
      // or from children_of, which checks them.
      for (const auto &param : node_info_.find(id)->transformed_parameters) children_of(param, f.children);
      stack.push_back(std::move(f));
    };
    open(root);
    while (!stack.empty()) {
      Frame &top = stack.back();
      if (top.next < top.children.size()) {
        // The child's identifier is copied and `next` advanced before open() pushes a frame,
        // because the push may move the stack's storage and leave `top` dangling. For the same
        // reason `top` is not used after it.
        const std::string child = top.children[top.next++];
        // A marked child is either finished or an ancestor still open on the stack. Skipping the
        // open one is what keeps a cycle from looping.
        if (!marks_.contains(child)) open(child);
        continue;
      }
      // The node is still Open while its formula is built, so a node that names itself counts by
      // its short formula. The pop comes last because it destroys `top`.
      finish(top.id);
      marks_[top.id] = Mark::Done;
      stack.pop_back();
    }
  }

  // The formula text and digest piece of one parameter text.
  std::pair<std::string, std::string> piece(const std::string &param) const {
    if (const NodeRecord *node = node_info_.find(param)) {
      auto mark = marks_.find(param);
      if (mark != marks_.end() && mark->second == Mark::Done) {
        // The digest stands for the supplier's whole computation even where its text was cut, so
        // cutting never alters the digests downstream.
        return {*out_.expressions.find(param), "N" + out_.digests.at(param)};
      }
      const std::string short_formula = generate_formula(*node);  // closes a cycle
      // The length in front marks where the piece ends, so that joined pieces cannot be read in
      // two ways.
      return {short_formula, "S" + std::to_string(short_formula.size()) + ":" + short_formula};
    }
    if (std::optional<std::vector<std::string>> items = read_serialized_array(param)) {
      // The digest piece starts with the element count: an empty array gives the text "ARRAY()"
      // and the piece "A0[]".
      std::string text = "ARRAY(", digest = "A" + std::to_string(items->size()) + "[";
      for (size_t i = 0; i < items->size(); ++i) {
        auto [t, d] = piece((*items)[i]);
        if (i) text += ",";
        text += t;
        digest += d;
      }
      return {text + ")", digest + "]"};
    }
    // "#EMPTY" gives the text "#EMPTY()" and the piece "L6:#EMPTY".
    if (is_literal_text(param))
      return {param + "()", "L" + std::to_string(param.size()) + ":" + param};
    throw ApplicationException(codes::kVariantProblemTransformedParam,
                               "Impossible to find transformed parameter " + param + " in expressions or node_info");
  }

  void finish(const std::string &id) {
    const NodeRecord &record = *node_info_.find(id);
    std::vector<std::pair<std::string, std::string>> pieces;
    pieces.reserve(record.transformed_parameters.size());
    // All pieces are built before the function is looked at, so a parameter that cannot be
    // resolved raises for an INPUT node too.
    for (const auto &param : record.transformed_parameters) pieces.push_back(piece(param));
    std::string text, digest_input;
    if (record.function == "INPUT" || pieces.empty()) {
      text = generate_formula(record);
      digest_input = "S" + std::to_string(text.size()) + ":" + text;
    } else {
      // For function SUM with two "#EMPTY" parameters the text is "SUM(#EMPTY(),#EMPTY())" and the
      // digest input is "F3:SUM(L6:#EMPTYL6:#EMPTY)".
      text = record.function + "(";
      digest_input = "F" + std::to_string(record.function.size()) + ":" + record.function + "(";
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) text += ",";
        text += pieces[i].first;
        digest_input += pieces[i].second;
      }
      text += ")";
      digest_input += ")";
    }
    std::string digest = shared::sha256_hex(digest_input);
    // A text of exactly 2000 bytes is kept and one of 2001 is cut. The cut form is the function
    // name plus 75 characters, and that short form is what the nodes downstream embed.
    if (text.size() > kMaxFormulaText) text = record.function + "(<sha256:" + digest + ">)";
    out_.expressions.set(id, std::move(text));
    out_.digests[id] = std::move(digest);
  }

  // Held by reference, so the node info must outlive the builder.
  const NodeInfo &node_info_;
  std::unordered_map<std::string, Mark> marks_;
  NodeFormulas out_;
};

}  // namespace

NodeFormulas compute_path_expressions_with_contexts(const NodeInfo &node_info) {
  return FormulaBuilder(node_info).run();
}

}  // namespace tarnwick::translator::rewrites
