// Table items and table sources: a table item names its features before its
// source is handled; each source (BIND_VALUE, BIND_VALUES, BIND_SQL,
// BIND_SQL_OR, BIND_COLUMNS, @BIND_KEYSET) becomes one registered node with
// a positional parameter list and a name token. The item's entry lasts only
// while the item is walked, so a later source never takes its name.
#include "components/parser/antlr/lorvask/statements/statement_handlers.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "components/parser/antlr/lorvask/sql_names.h"
#include "shared/alphanum_hash.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::lorvask {

namespace {

using shared::ValueList;
using shared::ValueMap;


// The text of a delimited block without its first and last characters, so "(SELECT 1)" gives
// "SELECT 1". Spaces inside the delimiters stay, and a text shorter than two characters gives an
// empty string.
std::string inner_text(const Value &block) {
  std::string s = node_ref(block).source_text();
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
}

// Runs before the item's source exits, because table_name reads the entry written here. An item
// without names writes no entry.
void enter_select_single_table(Lorvask &l, const Value &node) {
  const WalkNode &n = node_ref(node);
  const auto asnames = n.children_at("asnames");
  if (asnames.empty()) return;
  ValueList names;
  for (const auto &a : asnames) names.push_back(Value(l.checked_feature_name(a, l.text(a))));
  const Value pos = get_position_info(node);
  auto part = [&](const char *k) {
    const Value *v = pos.as_map().find(k);
    return v && v->is_int() ? std::to_string(v->as_int()) : std::string();
  };
  // The name hashes the printed feature list together with the item's start line and column, so
  // the same names used at another position normally give another name. A missing coordinate adds
  // nothing to the hashed text. This must come before the list is moved into the entry below.
  const std::string name =
      "UNNAMED_" + shared::alphanum_hash(shared::pprint(Value::list(names)) + part("start_line") + part("start_column"));
  l.set(K::SELECT_SINGLE_TABLE, Value::map({{"name", Value(name)}, {"features", Value::list(std::move(names))}}));
}

void exit_select_single_table(Lorvask &l, const Value &node) {
  // The item's names join the statement's selection only when no named query details are set, each
  // under the hash of its own name node.
  if (l.get(K::NAMED_QUERY_DETAILS).is_null()) {
    for (const auto &a : node_ref(node).children_at("asnames")) l.set(K::SELECT_FEATURE, Value(l.text(a)), l.get_hash(a));
  }
  // Dropped on both paths, whether or not the names were selected.
  l.drop(K::SELECT_SINGLE_TABLE);
}

// What a source binds to. A null name means that no entry supplied one, which exit_table refuses.
struct TableName {
  Value name;
  ValueList features;
};

TableName table_name(Lorvask &l) {
  TableName out;
  // The later key wins: when both entries are maps, NAMED_QUERY_DETAILS_PLUS replaces the name and
  // the features together, even with null or an empty list if it lacks them. An entry that is not
  // a map leaves the earlier result alone.
  for (K key : {K::SELECT_SINGLE_TABLE, K::NAMED_QUERY_DETAILS_PLUS}) {
    Value v = l.get(key);
    if (!v.is_map()) continue;
    const Value *name = v.as_map().find("name");
    const Value *features = v.as_map().find("features");
    out.name = name ? *name : Value();
    out.features = features && features->is_list() ? features->as_list() : ValueList{};
  }
  return out;
}

// Registers each name as a literal and returns the keys in the order of the names. No names give
// an empty list, so the parameter keeps its place.
Value feature_keys(Lorvask &l, const ValueList &features) {
  ValueList keys;
  for (const auto &f : features) keys.push_back(Value(l.state().get_hash_and_log(f, "FeatureLiteral")));
  return Value::list(std::move(keys));
}

Value reference(Lorvask &l, const Value &node) {
  return Value(l.state().display_feature(node).value_or(""));
}

std::string literal_key(Lorvask &l, const Value &v, const char *type) {
  return l.state().get_hash_and_log(v, type);
}

// Builds the positional parameters for one source kind, then writes the name token and the node
// itself. The feature keys come last, except in BIND_VALUES, where the flag follows them. Braced
// lists evaluate left to right, so the order of calls inside them is also the order of
// registration.
void exit_table(Lorvask &l, const Value &node, const std::string &function) {
  const WalkNode &n = node_ref(node);
  TableName tn = table_name(l);
  if (tn.name.is_null()) l.raise_user_exception(node, codes::kInvalidFunction, codes::kInvalidFunctionMessage);
  ValueList params;
  if (function == "BIND_VALUE") {
    params = {reference(l, first_child(n, "expr")), feature_keys(l, tn.features)};
  } else if (function == "BIND_VALUES") {
    // The parameters register in their order: the names, then the flag.
    const Value names = feature_keys(l, tn.features);
    // The false literal is registered in either case; with WITH ORDINALITY the true one follows
    // and its key replaces the first.
    std::string ordinality = literal_key(l, Value(false), "BooleanLiteral");
    if (n.hasattr("WITH_ORDINALITY()")) ordinality = literal_key(l, Value(true), "BooleanLiteral");
    params = {reference(l, first_child(n, "expr")), names, Value(ordinality)};
  } else if (function == "BIND_SQL") {
    params = {Value(literal_key(l, Value(inner_text(first_child(n, "unparsedBlock()"))), "QueryLiteral")),
              feature_keys(l, tn.features)};
  } else if (function == "BIND_SQL_OR") {
    // Two parallel lists: entry i of tables belongs to query i. Tables a and b become the single
    // literal "a,b", and a block without tables still adds an empty literal, which keeps the lists
    // the same length.
    ValueList queries, tables;
    for (const auto &block : n.children_at("queryBlocks")) {
      const WalkNode &b = node_ref(block);
      queries.push_back(Value(literal_key(l, Value(inner_text(first_child(b, "sqlQuery"))), "QueryLiteral")));
      std::string joined;
      bool first = true;
      for (const auto &t : b.children_at("tables")) {
        if (!first) joined += ",";
        first = false;
        joined += l.text(t);
      }
      tables.push_back(Value(literal_key(l, Value(joined), "CustomStringLiteral")));
    }
    params = {Value::list(std::move(queries)), Value::list(std::move(tables)), feature_keys(l, tn.features)};
  } else if (function == "BIND_COLUMNS") {
    const Value source = first_child(n, "tableSource");
    const WalkNode &s = node_ref(source);
    std::string type;
    Value content;
    if (s.hasattr("TABLE()")) {
      type = "TABLE";
      content = Value(sql_table_key(l, first_child(s, "table")));
    } else {
      // The first kind present wins, and its block becomes the content. If none matches, type
      // stays empty and the check below raises.
      for (const char *kind : {"SQL", "CSV", "JSON"}) {
        if (s.hasattr(std::string(kind) + "()")) {
          type = kind;
          content = Value(literal_key(l, Value(inner_text(first_child(s, "unparsedBlock()"))), "QueryLiteral"));
          break;
        }
      }
    }
    if (type.empty()) l.raise_user_exception(node, codes::kBindColumnsSource, codes::kBindColumnsSourceMessage);
    ValueList columns;
    for (const auto &c : n.children_at("columns")) columns.push_back(Value(literal_key(l, c, "BatchColumnLiteral")));
    const Value type_key = Value(literal_key(l, Value(type), "CustomStringLiteral"));
    params = {Value::list(std::move(columns)), type_key, content, feature_keys(l, tn.features)};
  } else {  // BIND_KEYSET
    Value name = first_child(n, "name");
    // The extra arguments are resolved before the name and the entity, though they stand third in
    // the parameters. Without them an empty list holds that position.
    ValueList extra;
    for (const auto &e : n.children_at("extraArgs")) extra.push_back(reference(l, e));
    params = {Value(literal_key(l, Value(name.is_null() ? std::string() : node_ref(name).node_text().value_or("")),
                                "CustomStringLiteral")),
              reference(l, first_child(n, "entity")), Value::list(std::move(extra)), feature_keys(l, tn.features)};
  }
  // One hash serves as both the token's key and its expression, which ties the bound name to this
  // source node.
  const std::string h = l.get_hash(node);
  const std::string used = tn.name.is_string() ? tn.name.as_string() : std::string();
  l.set(K::REGISTER_TOKEN,
        Value::map({{"function", Value("FEATURE_IDENTIFIER")},
                    {"as_name", Value(true)},
                    {"feature_used", Value(l.checked_feature_name(node, used))},
                    {"context", Value("TABLE")},
                    {"expression", Value(h)}}),
        h);
  l._register_feature(node, function, Value::list(std::move(params)), Lorvask::special_form(StylisticFormEnum::OPERATOR));
}

// One exit handler per table source kind, named by its function.
template <const char *Function>
void exit_table_as(Lorvask &l, const Value &node) {
  exit_table(l, node, Function);
}

// Named arrays because a string literal cannot be a template argument. Their text must equal the
// strings that exit_table compares.
constexpr char kBindValue[] = "BIND_VALUE", kBindValues[] = "BIND_VALUES", kBindSql[] = "BIND_SQL",
               kBindSqlOr[] = "BIND_SQL_OR", kBindColumns[] = "BIND_COLUMNS", kBindKeyset[] = "BIND_KEYSET";

}  // namespace

}  // namespace tarnwick::parser::lorvask

namespace tarnwick::parser {

// The item's enter and exit handlers bracket those of its source. Grammar names and function names
// differ: UnnestTable, for example, is recorded as BIND_VALUES.
void register_table_source_handlers(HandlerTable &t) {
  using namespace lorvask;  // NOLINT
  t.on_enter("SelectSingleTable", enter_select_single_table);
  t.on_exit("SelectSingleTable", exit_select_single_table);
  t.on_exit("SingleValueTable", exit_table_as<kBindValue>);
  t.on_exit("UnnestTable", exit_table_as<kBindValues>);
  t.on_exit("SqlTable", exit_table_as<kBindSql>);
  t.on_exit("SqlOrTable", exit_table_as<kBindSqlOr>);
  t.on_exit("BindTable", exit_table_as<kBindColumns>);
  t.on_exit("BindKeysetMetaprog", exit_table_as<kBindKeyset>);
}

}  // namespace tarnwick::parser
