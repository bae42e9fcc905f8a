// Identifier handlers: every identifier becomes a token entry labelled with
// its kind; a feature identifier spelt like one of the named constants
// becomes a call of that constant instead, and feature identifiers record
// the tables of the enclosing query with their aliases.
#include <array>

#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/utils.h"
#include "shared/pyrepr.h"

namespace tarnwick::parser {

namespace {

constexpr std::array<std::string_view, 8> kNamedConstants = {"CURRENT_TIMESTAMP", "E",    "PI",    "INFINITY",
                                                             "NAN",               "NULL", "EMPTY", "VERSION"};

struct IdentifierKind {
  std::string_view class_name;
  std::string_view function;
};
constexpr std::array<IdentifierKind, 3> kIdentifierKinds = {{
    {"FieldIdentifierDefault", "FIELD_IDENTIFIER"},
    {"NamespaceIdentifierDefault", "NAMESPACE_IDENTIFIER"},
    {"IdentifierDefault", "OTHER_IDENTIFIER"},
}};

void register_with_kind(Lorvask &l, const Value &ctx) {
  const std::string cls = node_class(ctx);
  for (const auto &row : kIdentifierKinds) {
    if (row.class_name == cls) {
      l._register_identifier(ctx, row.function);
      return;
    }
  }
}

// Table name -> alias (null when the table has none) of the enclosing query;
// null instead of an empty map when the query has no tables (the entry then
// takes an empty map without one being made).
Value table_scope(const Lorvask &l) {
  const Value &subquery = l.peek(AntlrSetValueEnum::QUERY_PROPERTIES_SUBQUERY);
  if (!subquery.is_map()) return Value();
  const Value *tables = subquery.as_map().find("tables");
  const Value *aliases = subquery.as_map().find("aliases");
  if (!tables || !tables->is_list() || !aliases || !aliases->is_list()) return Value();
  const size_t n = std::min(tables->as_list().size(), aliases->as_list().size());
  if (n == 0) return Value();
  shared::ValueMap from;
  for (size_t i = 0; i < n; ++i) {
    const Value &table = tables->as_list()[i];
    from.set(table.is_string() ? table.as_string() : shared::py_str(table), aliases->as_list()[i]);
  }
  return Value(std::move(from));
}

// A feature identifier right under a SELECT item (its AS name) registers
// nothing.
bool outside_select_item_name(const NumberedTree &tree, uint32_t number) {
  const uint32_t parent = tree.parent_at(number);
  return parent == NumberedTree::kNoNode || tree.class_key_at(parent) != "SelectSingle";
}

void exitFeatureIdentifierDefault(Lorvask &l, const Value &ctx) {
  const WalkNode *node = walk_node(ctx);
  if (node) {
    // The parent's class, without making the parent's node object when the
    // node can tell it.
    const std::optional<std::string_view> known = node->parent_class_key();
    if (known ? *known == "SelectSingle"
              : l.get_class_name(node->parent()) == std::optional<std::string>("SelectSingle"))
      return;
  }
  Value from = table_scope(l);
  // The text read once, for the constants and for the entry.
  std::optional<std::string> raw = node && l.node_texts_native() ? node->node_text() : std::nullopt;
  std::string text = raw ? remove_quotes(*raw) : l.get_text(ctx).value_or("");
  for (std::string_view constant : kNamedConstants) {
    if (constant == text) {
      Lorvask::FeatureOptions options;
      options.additional_params =
          Value(shared::ValueMap{{"from", from.is_null() ? Value(shared::ValueMap{}) : std::move(from)}});
      l._register_feature(ctx, text, Value::list(), std::move(options));
      return;
    }
  }
  if (raw) {
    l._register_identifier(ctx, "FEATURE_IDENTIFIER", &from, &*raw, &text);
  } else {
    l._register_identifier(ctx, "FEATURE_IDENTIFIER", &from);
  }
}

}  // namespace

void register_identifier_handlers(HandlerTable &table) {
  table.on_exit("FeatureIdentifierDefault", exitFeatureIdentifierDefault, outside_select_item_name);
  for (const auto &row : kIdentifierKinds) table.on_exit(std::string(row.class_name), register_with_kind);
}

}  // namespace tarnwick::parser
