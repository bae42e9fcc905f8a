// Tree adapter over the parse bridge's tree nodes: node hashes from token
// positions, so that one node seen twice, or two nodes over the same tokens,
// share the values registered for them.
#include "components/parser/parser_contexts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "components/parser/errors.h"
#include "components/parser/node_cast.h"
#include "components/parser/parser_host_tree.h"
#include "shared/alphanum_hash.h"
#include "components/parser/utils.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

const TreeNodeView *as_node(const Value &v) {
  if (!v.is_object()) return nullptr;
  const shared::HostObject *object = v.as_object().get();
  if (const WalkNode *node = as_host_node(object)) return node;
  return node_cast<TreeNodeView>(object);
}

std::string type_name_of(const Value &v) {
  static constexpr const char *kNames[] = {"NoneType", "bool", "int", "float", "str", "list", "dict"};
  if (v.is_object()) return v.as_object()->type_name();
  const auto k = static_cast<size_t>(v.kind());
  return k < 7 ? kNames[k] : "object";
}

// The message Python gives for a missing attribute, as the error's repr.
std::string attribute_error_repr(const Value &v, const std::string &attr) {
  return "AttributeError(" + shared::py_repr_str("'" + type_name_of(v) + "' object has no attribute '" + attr + "'") +
         ")";
}

struct IdentityError {
  std::string repr;
};

// The node key of an identity text. Keys depend on token positions only, so
// the same texts recur from statement to statement (and nested rules over
// the same tokens share one): the keys the thread made lately are kept, and
// a digest is taken once per distinct text. The table is emptied when full.
std::string key_of_identity(const std::string &identity) {
  constexpr size_t kKeptKeys = 4096;
  thread_local std::unordered_map<std::string, std::string> known;
  if (auto it = known.find(identity); it != known.end()) return it->second;
  if (known.size() >= kKeptKeys) known.clear();
  return known.emplace(identity, "ID_" + shared::alphanum_hash(identity)).first->second;
}

// A node's identity as numbers: a leaf's token position, or a rule's first
// and last token positions. Looking a node's key up by these numbers spares
// writing its identity text out, which only a key not seen lately needs.
struct NodeIdentity {
  int64_t a = 0, b = 0, c = 0, d = 0;
  bool terminal = false;
  bool operator==(const NodeIdentity &) const = default;
};

// The identity text written into `out` (room for the longest: a prefix and
// four numbers), its length returned: the text is only read to take its
// digest, so it is not made a string.
constexpr size_t kIdentityRoom = 16 + 4 * 21;
size_t identity_chars(const NodeIdentity &k, char (&out)[kIdentityRoom]) {
  char *at = out;
  char *const end = out + kIdentityRoom;
  auto put = [&](std::string_view text) { at = std::copy(text.begin(), text.end(), at); };
  auto number = [&](int64_t v) { at = std::to_chars(at, end, v).ptr; };
  put(k.terminal ? "terminal-" : "rule-");
  number(k.a);
  put("-");
  number(k.b);
  if (!k.terminal) {
    put("-");
    number(k.c);
    put("-");
    number(k.d);
  }
  return static_cast<size_t>(at - out);
}

constexpr size_t kKeyChars = 8;

// The keys the thread made lately, by node positions: a flat table of
// 16-byte rows, grown by doubling up to 2^18 rows (4 MB) and emptied when
// three quarters full (kThreadNodeKeys rows used). A row holds the four
// positions in 21 bits each (a text within the input bound has fewer lines
// and columns than that; larger positions are not kept), the key packed in
// 40 bits and the node kind. A text of 10,000 features (about 160k rule
// nodes) fits; a longer one has more distinct nodes than the table keeps. A
// statement sent again finds its keys here.
class NodeKeyCache {
 public:
  static constexpr size_t kMaxRows = kThreadNodeKeys * 4 / 3;

  bool find(const NodeIdentity &id, uint64_t &out) const {
    if (rows_.empty()) return false;
    const uint64_t where = where_of(id), what = what_of(id);
    for (size_t at = start(where, what);; at = (at + 1) & mask_) {
      const Row &r = rows_[at];
      if (r.where == where && (r.what & kWhatMask) == what) {
        out = r.what >> kKeyShift;
        return true;
      }
      if (r.what == 0) return false;
    }
  }
  void add(const NodeIdentity &id, uint64_t bits) {
    if ((used_ + 1) * 4 > rows_.size() * 3) {
      if (rows_.size() >= kMaxRows) {
        std::fill(rows_.begin(), rows_.end(), Row{});
        used_ = 0;
      } else {
        grow();
      }
    }
    const uint64_t where = where_of(id), what = what_of(id);
    for (size_t at = start(where, what);; at = (at + 1) & mask_) {
      Row &r = rows_[at];
      if (r.what == 0) {
        r.where = where;
        r.what = what | (bits << kKeyShift);
        ++used_;
        return;
      }
      if (r.where == where && (r.what & kWhatMask) == what) return;
    }
  }
  // Whether the positions fit the table's rows.
  static bool fits(const NodeIdentity &id) {
    for (int64_t v : {id.a, id.b, id.c, id.d})
      if (v < 0 || v > kMaxPosition) return false;
    return true;
  }

 private:
  static constexpr int kPositionBits = 21;
  static constexpr int64_t kMaxPosition = (int64_t{1} << kPositionBits) - 1;
  // `what`: the last position, then the kind in two bits (1: a rule node,
  // 2: a token leaf; 0 only in an empty row), then the key.
  static constexpr int kKeyShift = kPositionBits + 2;
  static constexpr uint64_t kWhatMask = (uint64_t{1} << kKeyShift) - 1;
  struct Row {
    uint64_t where = 0;
    uint64_t what = 0;
  };
  static uint64_t where_of(const NodeIdentity &id) {
    return static_cast<uint64_t>(id.a) | static_cast<uint64_t>(id.b) << kPositionBits |
           static_cast<uint64_t>(id.c) << (2 * kPositionBits);
  }
  static uint64_t what_of(const NodeIdentity &id) {
    return static_cast<uint64_t>(id.d) | uint64_t{id.terminal ? 2u : 1u} << kPositionBits;
  }
  // The row a search starts at: the high bits of a multiplicative hash.
  size_t start(uint64_t where, uint64_t what) const {
    const uint64_t h = (where * 0x9E3779B97F4A7C15ull) ^ (what * 0xC2B2AE3D27D4EB4Full);
    return static_cast<size_t>((h ^ (h >> 32)) * 0xBF58476D1CE4E5B9ull >> shift_);
  }
  void grow() {
    std::vector<Row> old = std::move(rows_);
    const size_t size = old.empty() ? 1024 : old.size() * 2;
    rows_.assign(size, Row{});
    mask_ = size - 1;
    shift_ = 64 - std::countr_zero(size);
    used_ = 0;
    for (const Row &r : old) {
      if (r.what == 0) continue;
      size_t at = start(r.where, r.what & kWhatMask);
      while (rows_[at].what != 0) at = (at + 1) & mask_;
      rows_[at] = r;
      ++used_;
    }
  }
  std::vector<Row> rows_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t used_ = 0;
};

uint64_t key_at_positions(const NodeIdentity &id) {
  thread_local NodeKeyCache known;
  const bool cached = NodeKeyCache::fits(id);
  uint64_t bits = 0;
  if (cached && known.find(id, bits)) return bits;
  char text[kIdentityRoom];
  const size_t length = identity_chars(id, text);
  bits = shared::generated_key_bits(std::string_view(text, length));
  if (cached) known.add(id, bits);
  return bits;
}

// The packed key of a node by its positions; nullopt when the node lacks
// one (the identity text then raises the error the caller reports).
std::optional<uint64_t> key_of_node(const TreeNodeView &node) {
  if (node.node_kind() == TreeNodeView::Kind::Terminal) {
    const auto sym = node.symbol_position();
    if (!sym) return std::nullopt;
    return key_at_positions(NodeIdentity{sym->line, sym->column, 0, 0, true});
  }
  const auto start = node.start_position();
  if (!start) return std::nullopt;
  const auto stop = node.stop_position();
  if (!stop) return std::nullopt;
  return key_at_positions(NodeIdentity{start->line, start->column, stop->line, stop->column, false});
}

}  // namespace

uint64_t packed_leaf_key(int64_t line, int64_t column) {
  return key_at_positions(NodeIdentity{line, column, 0, 0, true});
}

uint64_t packed_rule_key(int64_t start_line, int64_t start_column, int64_t stop_line, int64_t stop_column) {
  return key_at_positions(NodeIdentity{start_line, start_column, stop_line, stop_column, false});
}

std::string rule_node_key(int64_t start_line, int64_t start_column, int64_t stop_line, int64_t stop_column) {
  char text[kIdentityRoom];
  const size_t length = identity_chars(NodeIdentity{start_line, start_column, stop_line, stop_column, false}, text);
  std::string key = "ID_";
  key += shared::alphanum_hash(std::string_view(text, length));
  return key;
}

void one_token_rule_key_chars(uint32_t line, uint32_t column, char (&out)[8]) {
  static_assert(sizeof out == kKeyChars);
  // "rule-LINE-COLUMN-LINE-COLUMN", each number written once.
  char line_text[10], column_text[10];
  const size_t line_length = static_cast<size_t>(std::to_chars(line_text, line_text + 10, line).ptr - line_text);
  const size_t column_length =
      static_cast<size_t>(std::to_chars(column_text, column_text + 10, column).ptr - column_text);
  char text[5 + 2 * (10 + 1 + 10) + 1];
  char *at = text;
  auto put = [&](const char *from, size_t length) {
    std::memcpy(at, from, length);
    at += length;
  };
  put("rule-", 5);
  for (int twice = 0; twice < 2; ++twice) {
    if (twice) put("-", 1);
    put(line_text, line_length);
    put("-", 1);
    put(column_text, column_length);
  }
  const std::string hash = shared::alphanum_hash(std::string_view(text, static_cast<size_t>(at - text)), kKeyChars);
  std::memcpy(out, hash.data(), kKeyChars);
}

std::string cc(const shared::ValueList &arr) {
  std::string out;
  for (size_t i = 0; i < arr.size(); ++i) {
    if (i) out += "-";
    out += shared::py_str(arr[i]);
  }
  return out;
}

std::string native_identity_text(const Value &ctx) {
  switch (ctx.kind()) {
    case Value::Kind::Null: return "NONE";
    case Value::Kind::Bool: return ctx.as_bool() ? "1" : "0";
    case Value::Kind::Int: return std::to_string(ctx.as_int());
    case Value::Kind::String: return ctx.as_string();
    default: break;
  }
  const TreeNodeView *node = as_node(ctx);
  if (node && node->node_kind() == TreeNodeView::Kind::Terminal) {
    auto sym = node->symbol_position();
    if (!sym) throw IdentityError{attribute_error_repr(ctx, "symbol")};
    return "terminal-" + std::to_string(sym->line) + "-" + std::to_string(sym->column);
  }
  auto start = node ? node->start_position() : std::nullopt;
  if (!start) throw IdentityError{attribute_error_repr(ctx, "start")};
  auto stop = node->stop_position();
  if (!stop) throw IdentityError{attribute_error_repr(ctx, "stop")};
  return "rule-" + std::to_string(start->line) + "-" + std::to_string(start->column) + "-" +
         std::to_string(stop->line) + "-" + std::to_string(stop->column);
}

uint64_t get_packed_hash_native(const Value &ctx) {
  // A node's key depends on its position only: it is computed once per node.
  const TreeNodeView *node = as_node(ctx);
  if (node) {
    if (node->node_key_bits != 0) return node->node_key_bits & ~TreeNodeView::kKnownKey;
    // A tree that keeps its keys by number is asked first: its node objects
    // are made and let go many times in a walk.
    if (uint64_t bits = 0; node->tree_key(bits)) {
      node->node_key_bits = bits | TreeNodeView::kKnownKey;
      return bits;
    }
    if (std::optional<uint64_t> key = key_of_node(*node)) {
      node->node_key_bits = *key | TreeNodeView::kKnownKey;
      return *key;
    }
  }
  std::string identity;
  try {
    identity = native_identity_text(ctx);
  } catch (const IdentityError &e) {
    const std::string ctx_repr = ctx.is_object() ? ctx.as_object()->repr() : shared::py_repr(ctx);
    throw shared::ApplicationException(codes::kErrorInGetHash,
                                       "A problem happened in get_hash(ctx=" + ctx_repr + "): e=" + e.repr);
  }
  const uint64_t bits = *shared::pack_generated_key(key_of_identity(identity));
  if (node) node->node_key_bits = bits | TreeNodeView::kKnownKey;
  return bits;
}

std::string get_hash_native(const Value &ctx) {
  std::string key;
  shared::unpack_generated_key(get_packed_hash_native(ctx), key);
  return key;
}

std::optional<std::string> get_class_name_native(const Value &ctx) {
  if (ctx.is_null()) return std::nullopt;
  const TreeNodeView *node = as_node(ctx);
  if (!node) return std::string("UnknownClassName");
  return node->class_name();
}

std::optional<std::string> get_text_native(const Value &ctx, bool escaped) {
  if (ctx.is_null()) return std::nullopt;
  const TreeNodeView *node = as_node(ctx);
  std::optional<std::string> raw = node ? node->node_text() : std::nullopt;
  if (!raw) {
    const std::string ctx_repr = ctx.is_object() ? ctx.as_object()->repr() : shared::py_repr(ctx);
    throw shared::ApplicationException(codes::kErrorWhileGettingTextFromCtx,
                                       "Error while getting text from ctx: ctx=" + ctx_repr +
                                           ". e=" + attribute_error_repr(ctx, "getText") + ".");
  }
  std::string text = remove_quotes(std::string_view(*raw));
  if (!escaped) return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else out += c;
  }
  for (size_t pos; (pos = out.find("<EOF>")) != std::string::npos;) out.replace(pos, 5, "(EOF)");
  return out;
}

bool has_node_key_shape(std::string_view text) {
  constexpr size_t kKeyLength = 3 + 8;
  return text.size() == kKeyLength && text.starts_with("ID_") &&
         text.find_first_not_of(shared::kHashAlphabetUpper, 3) == std::string_view::npos;
}

std::string raise_if_feature_used_still_id_native(const std::string &value) {
  if (has_node_key_shape(value))
    throw shared::ApplicationException(codes::kFeatureUsedStillAsId, "Feature used still as id: " + value + ".");
  return value;
}

std::optional<std::string> NativeContexts::get_class_name(const Value &ctx) const {
  return get_class_name_native(ctx);
}
std::string NativeContexts::get_hash(const Value &ctx) const { return get_hash_native(ctx); }
std::optional<uint64_t> NativeContexts::get_packed_hash(const Value &ctx) const { return get_packed_hash_native(ctx); }
std::optional<uint64_t> ParserContexts::get_packed_hash(const Value &ctx) const {
  return shared::pack_generated_key(get_hash(ctx));
}
std::optional<std::string> NativeContexts::get_text(const Value &ctx, bool escaped) const {
  return get_text_native(ctx, escaped);
}
std::string NativeContexts::raise_if_feature_used_still_id(const std::string &value) const {
  return raise_if_feature_used_still_id_native(value);
}

Value NativeContexts::get_location(const Value &ctx) const {
  const TreeNodeView *node = as_node(ctx);
  if (!node) return Value();
  auto pos = node->node_kind() == TreeNodeView::Kind::Terminal ? node->symbol_position() : node->start_position();
  if (!pos) return Value();
  return Value(shared::ValueList{Value(shared::ValueMap{{"line", Value(pos->line)}, {"column", Value(pos->column)}})});
}

}  // namespace tarnwick::parser
