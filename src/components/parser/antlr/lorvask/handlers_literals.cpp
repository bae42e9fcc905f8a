// Literal handlers: numbers, booleans, strings and X'..' literals become
// token entries through _register_literal; a typed literal (a type keyword,
// an optional sign and a string) writes its own entry with the canonical
// type name.
#include <array>

#include "components/parser/antlr/lorvask/error_codes.h"
#include "components/parser/antlr/lorvask/handler_table.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/lorvask.h"
#include "components/parser/antlr/lorvask/name_tables.h"

namespace tarnwick::parser {

namespace {

using K = AntlrSetValueEnum;

// Canonical types a typed literal may have, and what a sign written before
// the string does to it: part of the value (INTERVAL), applied to the number
// (numeric types), or refused.
enum class SignRule { Interval, Numeric, Refused };
// Pairs one canonical type name with the way exitTypeConstructor treats a sign written before the
// string.
struct TypedLiteral {
  std::string_view type;
  SignRule sign;
};
// A type keyword whose canonical name has no row here is refused as a literal. The names must be
// spelt as get_canonical_type returns them, because the lookup compares them exactly.
constexpr std::array<TypedLiteral, 16> kTypedLiterals = {{
    {"TINYINT", SignRule::Numeric},   {"SMALLINT", SignRule::Numeric}, {"INT", SignRule::Numeric},
    {"BIGINT", SignRule::Numeric},    {"FLOAT", SignRule::Numeric},    {"DOUBLE", SignRule::Numeric},
    {"DECIMAL", SignRule::Numeric},   {"VARCHAR", SignRule::Refused},  {"BOOLEAN", SignRule::Refused},
    {"DATE", SignRule::Refused},      {"TIMESTAMP", SignRule::Refused}, {"INTERVAL", SignRule::Interval},
    {"JSON", SignRule::Refused},      {"TYPE", SignRule::Refused},     {"FEATURE", SignRule::Refused},
    {"FIELD", SignRule::Refused},
}};

// The pointer returned leads into the constant table, so it stays valid and needs no release. Null
// means that the type has no literal form.
const TypedLiteral *typed_literal(std::string_view type) {
  for (const auto &row : kTypedLiterals)
    if (row.type == type) return &row;
  return nullptr;
}

// A minus sign negates the number as written: '-5' under a minus is 5.
std::string apply_sign(const std::string &sign, const std::string &number) {
  // A plus leaves the number as written, so + before '5' gives "5", not "+5".
  if (sign != "-") return number;
  if (number.starts_with("-")) return number.substr(1);
  // The written plus is replaced, not kept behind the minus: '+5' under a minus becomes "-5".
  if (number.starts_with("+")) return "-" + number.substr(1);
  return "-" + number;
}

// The literal gets its own entry first, and then the compact run that follows it is handled.
void register_plain(Lorvask &l, const Value &ctx) {
  l._register_literal(ctx);
  l.register_compact_run_after(ctx);
}

void exitStringLiteral(Lorvask &l, const Value &ctx) {
  const WalkNode *node = walk_node(ctx);
  const std::string raw = node ? node->getText() : "";
  // A string opening with a backtick is marked in its stylistic details, so that its quotes can be
  // told from ordinary ones. It returns early and takes no compact run.
  if (raw.starts_with("`")) {
    l._register_literal(
        ctx, Value(shared::ValueMap{{"stylistic_details", Value(shared::ValueMap{{"quote_style", Value("BACKTICK")}})}}));
    return;
  }
  l._register_literal(ctx);
  l.register_compact_run_after(ctx);
}

void exitTypeConstructor(Lorvask &l, const Value &ctx) {
  const WalkNode *node = walk_node(ctx);
  const std::string type = get_canonical_type(l.get_text(node->label("datatype")).value_or(""));
  // The same literal is registered as FIELD_LITERAL while a nested query is open and as
  // FEATURE_LITERAL otherwise.
  const bool nested = l.global_state->nested_query_open();
  const TypedLiteral *row = typed_literal(type);
  // The row is dereferenced further down, so the code relies on this call leaving the function by
  // throwing.
  if (!row)
    raise_user_exception(ctx, lorvask_codes::kLiteralTypeNonSupported,
                         "Literal type constructor " + type + " is not supported.");
  const std::string text = l.get_text(node->label("value")).value_or("");
  std::string value = text;
  // Without a sign the text is stored unchanged, whatever the type. With a minus, INTERVAL '3' is
  // stored as "- 3", the sign and text joined by a space, while DECIMAL '3' is stored as "-3" and
  // DECIMAL '-3' as "3".
  if (node->hasattr("sign")) {
    const std::string sign = l.get_text(node->label("sign")).value_or("");
    switch (row->sign) {
      case SignRule::Interval: value = sign + " " + text; break;
      case SignRule::Numeric: value = apply_sign(sign, text); break;
      case SignRule::Refused:
        raise_user_exception(ctx, lorvask_codes::kLiteralSignNotSupported,
                             "A sign is not supported before a literal of type " + type + ".");
    }
  }
  shared::ValueMap entry{{"function", Value(nested ? "FIELD_LITERAL" : "FEATURE_LITERAL")},
                         {"value", Value(value)},
                         {"type", Value(type)}};
  // The position is spread over the entry as separate keys, not stored as one nested map.
  const Value position = get_position_info(ctx);
  for (const auto &[k, v] : position.as_map()) entry.set(k, v);
  // The entry takes the counter before it is raised: at 4 the entry gets 4 and the next
  // declaration starts from 5.
  entry.set("declaration_order", Value(l._declaration_counter));
  entry.set("stylistic_form", Value("LITERAL"));
  ++l._declaration_counter;
  // Outside a known clause the key is left out altogether, not written as null.
  if (l._current_query_clause)
    entry.set("query_clause", Value(std::string(shared::enum_name(*l._current_query_clause))));
  l.global_state->set_value(K::REGISTER_TOKEN, Value(std::move(entry)), l.get_hash(ctx));
}

}  // namespace

void register_literal_handlers(HandlerTable &table) {
  for (const char *cls : {"IntegerLiteral", "DecimalLiteral", "DoubleLiteral", "BooleanLiteral", "BinaryLiteral"})
    table.on_exit(cls, register_plain);
  table.on_exit("StringLiteral", exitStringLiteral);
  table.on_exit("TypeConstructor", exitTypeConstructor);
}

}  // namespace tarnwick::parser
