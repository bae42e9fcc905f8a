// The operator map: the token an arithmetic or comparison node holds, to
// the canonical function name, with the precision digits of the comparison
// operators written with a suffix (<=.3).
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/parser_host_tree.h"
#include "native/ast/node_schema.h"
#include "shared/exceptions.h"

namespace tarnwick::parser {

namespace {

// A key ending in "()" names a token accessor; the others are operator
// texts, matched only on nodes that cannot answer accessor questions.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kOperatorMap = {{
    {"PLUS()", "ADD"},
    {"MINUS()", "SUBTRACT"},
    {"ASTERISK()", "MULTIPLY"},
    {"SLASH()", "DIVIDE"},
    {"DOUBLE_SLASH()", "DIVIDE_TYPE"},
    {"PERCENT()", "MODULO"},
    {"CARET()", "POW"},
    {"DOUBLE_ASTERISK()", "POW"},
    {"CONCAT()", "CONCAT"},
    {"EQ()", "EQUALS"},
    {"NEQ()", "NOT_EQUALS"},
    {"LT()", "LESS_THAN"},
    {"LTE()", "LESS_THAN_OR_EQUALS"},
    {"GT()", "GREATER_THAN"},
    {"GTE()", "GREATER_THAN_OR_EQUALS"},
    {"EQ_DIGITS()", "EQUALS"},
    {"NEQ_DIGITS()", "NOT_EQUALS"},
    {"LT_DIGITS()", "LESS_THAN"},
    {"LTE_DIGITS()", "LESS_THAN_OR_EQUALS"},
    {"GT_DIGITS()", "GREATER_THAN"},
    {"GTE_DIGITS()", "GREATER_THAN_OR_EQUALS"},
    {"<", "LESS_THAN"},
    {"<=", "LESS_THAN_OR_EQUALS"},
    {">", "GREATER_THAN"},
    {">=", "GREATER_THAN_OR_EQUALS"},
}};

constexpr std::array<std::string_view, 6> kDigitOperators = {"EQ_DIGITS()",  "NEQ_DIGITS()", "LT_DIGITS()",
                                                             "LTE_DIGITS()", "GT_DIGITS()",  "GTE_DIGITS()"};

constexpr std::array<std::string_view, 7> kDigitPrefixes = {"=.", "!=.", "<>.", "<.", "<=.", ">.", ">=."};

// The accessors a node of this class can hold, as bits: bit i for
// kDigitOperators[i], bit 8 + j for kOperatorMap[j]. A node holds only the
// children its class declares, so the others need not be asked about; every
// bit is set for a class the schema table does not know.
constexpr uint64_t kAllAccessors = ~uint64_t{0};

// The entries of kOperatorMap that name an accessor, as bits: bit j for
// kOperatorMap[j].
constexpr uint64_t kAccessorKeys = [] {
  uint64_t bits = 0;
  for (size_t j = 0; j < kOperatorMap.size(); ++j)
    if (kOperatorMap[j].first.ends_with("()")) bits |= uint64_t{1} << j;
  return bits;
}();
static_assert(kOperatorMap.size() + 8 <= 64);

// What a class declares of those accessors: the bits, and by bit the token
// type of an accessor that reads a token and whose name no label of the
// class has (0 for the others). Whether a node holds such an accessor's
// token its leaves tell (host_node_has_token_child), as hasattr would.
struct DeclaredAccessors {
  uint64_t bits = kAllAccessors;
  uint16_t token[64] = {};
};

DeclaredAccessors declared_accessors_of(std::string_view class_key);

// The same answer through a per-thread cache keyed by where the name's
// characters are (a parse's nodes of one class share them), checked
// against the name itself.
const DeclaredAccessors &declared_accessors(std::string_view class_key) {
  struct Slot {
    const char *data = nullptr;
    std::string name;
    DeclaredAccessors declared;
  };
  constexpr size_t kSlots = 64;
  thread_local Slot slots[kSlots];
  const auto at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(class_key.data())) * 0x9E3779B97F4A7C15ull;
  Slot &slot = slots[(at >> 40) & (kSlots - 1)];
  if (slot.data == class_key.data() && slot.name == class_key) return slot.declared;
  slot.declared = declared_accessors_of(class_key);
  slot.data = class_key.data();
  slot.name.assign(class_key);
  return slot.declared;
}

DeclaredAccessors declared_accessors_of(std::string_view class_key) {
  thread_local std::unordered_map<std::string, DeclaredAccessors> known;
  if (auto it = known.find(std::string(class_key)); it != known.end()) return it->second;
  std::string name(class_key);
  for (size_t at; (at = name.find("Context")) != std::string::npos;) name.erase(at, 7);
  DeclaredAccessors declared;
  for (const native::ClassSchema &c : native::all_class_schemas()) {
    if (c.key != name) continue;
    // The first entry of that name, as hasattr finds it.
    auto entry = [](const std::vector<native::SchemaEntry> &entries, std::string_view entry_name) {
      for (const native::SchemaEntry &e : entries)
        if (e.name == entry_name) return &e;
      return static_cast<const native::SchemaEntry *>(nullptr);
    };
    auto note = [&](std::string_view accessor, size_t bit) {
      accessor.remove_suffix(2);  // "()"
      const native::SchemaEntry *method = entry(c.methods, accessor);
      const bool label = entry(c.attributes, accessor) != nullptr;
      if (method == nullptr && !label) return;
      declared.bits |= uint64_t{1} << bit;
      if (method != nullptr && !label && method->kind == native::ChildKind::token && method->token != 0 &&
          method->token <= UINT16_MAX)
        declared.token[bit] = static_cast<uint16_t>(method->token);
    };
    declared.bits = 0;
    for (size_t i = 0; i < kDigitOperators.size(); ++i) note(kDigitOperators[i], i);
    for (size_t j = 0; j < kOperatorMap.size(); ++j)
      if (kOperatorMap[j].first.ends_with("()")) note(kOperatorMap[j].first, 8 + j);
    break;
  }
  known.emplace(std::string(class_key), declared);
  return declared;
}

std::string remove_prefixes(std::string text) {
  for (std::string_view prefix : kDigitPrefixes)
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

}  // namespace

std::pair<std::string, std::optional<int64_t>> Lorvask::get_corresponding_function_new(const Value &ctx) const {
  const WalkNode *node = walk_node(ctx);
  if (!node)
    throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered2, "Operator is not registered 2");
  if (node->node_kind() == TreeNodeView::Kind::Rule) {
    const DeclaredAccessors &declared = declared_accessors(node->class_key());
    // A token accessor of a host tree's node is answered from its leaves,
    // without looking the accessor up by name each time.
    const bool host = as_host_node(node) != nullptr;
    const auto holds = [&](size_t bit, std::string_view accessor) {
      const uint16_t type = declared.token[bit];
      return host && type != 0 ? host_node_has_token_child(*node, type) : node->hasattr(accessor);
    };
    std::optional<int64_t> digits;
    for (size_t i = 0; i < kDigitOperators.size(); ++i) {
      if ((declared.bits >> i & 1) != 0 && holds(i, kDigitOperators[i])) {
        digits = parse_digits(ctx, remove_prefixes(node->getText()));
        break;
      }
    }
    // Only the accessors the class declares are asked about, in the map's
    // order.
    for (uint64_t left = (declared.bits >> 8) & kAccessorKeys; left != 0; left &= left - 1) {
      const auto j = static_cast<size_t>(std::countr_zero(left));
      const auto &[key, function] = kOperatorMap[j];
      if (holds(8 + j, key)) return {std::string(function), digits};
    }
    throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered1, "Operator is not registered 1");
  }
  const std::string text = node->getText();
  for (const auto &[key, function] : kOperatorMap)
    if (key == text) return {std::string(function), std::nullopt};
  throw shared::ApplicationException(lorvask_codes::kOperatorNotRegistered3, "Operator is not registered 3");
}

}  // namespace tarnwick::parser
