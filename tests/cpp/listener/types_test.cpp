// Standalone types: the type stack, scalar, TIMESTAMP and DECIMAL leaves,
// array and row types in every written form.
#include <gtest/gtest.h>

#include "components/parser/antlr/lorvask/handler_table.h"
#include "datamodel/types/type.h"
#include "listener_fixture.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"

namespace tarnwick::parser::testing {
namespace {

using datamodel::ArrayType;
using datamodel::RowType;
using datamodel::ScalarType;
using datamodel::TypePtr;

// Joins the values of the stylistic_details map with slashes, in the map's own order and without
// their keys, so LIST<INT> gives {LIST/ANGLE} and a boolean detail gives {True} or {False}.
// Details that are no map give an empty string, which is why BIGINT is expected without braces; an
// empty map would still print {}.
std::string details(const TypePtr &t) {
  if (!t->stylistic_details.is_map()) return "";
  std::string out;
  for (const auto &[k, v] : t->stylistic_details.as_map()) out += (out.empty() ? "" : "/") + shared::py_str(v);
  return "{" + out + "}";
}

// A written-out form of a type value with everything the handlers set.
std::string describe(const TypePtr &t) {
  // The casts try scalar, array and row in turn, and the array and row cases call describe again
  // for their inner types, so one string pins the whole tree.
  if (auto s = std::dynamic_pointer_cast<ScalarType>(t)) {
    std::string out = s->name;
    // A dash stands for a precision that is not set, which keeps TIMESTAMP, printed as
    // TIMESTAMP(-), apart from TIMESTAMP(3). The zone mark goes inside the same parentheses, as in
    // TIMESTAMP(-,TZ).
    if (s->name == "TIMESTAMP")
      out += "(" + (s->precision ? std::to_string(*s->precision) : std::string("-")) + (s->with_time_zone ? ",TZ" : "") + ")";
    // Width and scale are read without a test, so a DECIMAL must hold both by the time it gets
    // here, even when it is written bare.
    if (s->name == "DECIMAL") out += "(" + std::to_string(*s->width) + "," + std::to_string(*s->scale) + ")";
    // The entity goes after the parameters and before the details: TIMESTAMP#users gives
    // TIMESTAMP(-)#USERS{False}.
    if (s->entity) out += "#" + *s->entity;
    return out + details(t);
  }
  // The details stand before the angle bracket, so each level of a nested array shows how that
  // level was written.
  if (auto a = std::dynamic_pointer_cast<ArrayType>(t)) return "ARRAY" + details(t) + "<" + describe(a->element_type) + ">";
  if (auto r = std::dynamic_pointer_cast<RowType>(t)) {
    std::string out = "ROW" + details(t) + "<";
    // Fields keep their declared order, and the separator depends on the index, so the first field
    // gets no leading comma.
    for (size_t i = 0; i < r->fields.size(); ++i)
      out += (i ? ", " : "") + r->fields[i]->name + " " + describe(r->fields[i]->field_type);
    return out + ">";
  }
  // A null pointer or another kind of type ends here and shows up as a text mismatch in the
  // calling test.
  return "?";
}

// The type registered for the typed NULL test of `SELECT x IS NULL::<type>`.
std::string type_of(const std::string &type_text) {
  // The fixed prefix is 18 characters long, so the type text starts at column 18. The error and
  // infringement cases below spell out the same prefix, which is why many of their locations begin
  // at 1:18.
  Walked w = walk_text("SELECT x IS NULL::" + type_text);
  Value entry = last_entry(w, find_node(w, "StandaloneType"));
  // The value is left out of this render because it is a type object, which describe spells out
  // instead. What remains must be exactly these two keys, so a further key on the entry, such as a
  // position, would fail here.
  EXPECT_EQ(render(w, entry, {"value"}), R"({"function": "TYPE_LITERAL", "type": "TypeLiteral"})") << type_text;
  return describe(entry.as_map().at("value").object_as<datamodel::Type>());
}

TEST(Types, WorkedNestedExample) {
  // The inner type is ARRAY, but its details keep the written keyword LIST, so the spelling is not
  // lost when the two forms become one type.
  EXPECT_EQ(type_of("ARRAY<ROW<a BIGINT, b LIST<VARCHAR>>>"),
            "ARRAY{ARRAY/ANGLE}<ROW{ROW/ANGLE}<A BIGINT, B ARRAY{LIST/ANGLE}<VARCHAR>>>");
  // Only the inner LIST is reported: the keyword starts at column 40 and its closing bracket is at
  // column 52.
  EXPECT_EQ(infringements("SELECT x IS NULL::ARRAY<ROW<a BIGINT, b LIST<VARCHAR>>>"),
            (std::vector<std::string>{"USE-ARRAY: Use type ARRAY instead of type LIST @1:40 @1:52"}));
}

TEST(Types, WrittenForms) {
  // INT64 and STRING come out under their canonical names, while INT128 stays as written, and
  // parentheses around a type leave no trace. A [] suffix wraps everything to its left, so
  // ARRAY<INT>[] is a suffix array whose element is an angle-bracket array.
  const std::pair<const char *, const char *> rows[] = {
      {"BIGINT", "BIGINT"},
      {"(BIGINT)", "BIGINT"},
      {"INT64", "BIGINT"},
      {"STRING", "VARCHAR"},
      {"INT128", "INT128"},
      {"BIGINT#customers", "BIGINT#CUSTOMERS"},
      {"ARRAY<INT>", "ARRAY{ARRAY/ANGLE}<INT>"},
      {"LIST<INT>", "ARRAY{LIST/ANGLE}<INT>"},
      {"ARRAY(INT)", "ARRAY{ARRAY/PARENS}<INT>"},
      {"LIST(INT)", "ARRAY{LIST/PARENS}<INT>"},
      {"INT[]", "ARRAY{ARRAY/SUFFIX}<INT>"},
      {"INT[][]", "ARRAY{ARRAY/SUFFIX}<ARRAY{ARRAY/SUFFIX}<INT>>"},
      {"ARRAY<INT>[]", "ARRAY{ARRAY/SUFFIX}<ARRAY{ARRAY/ANGLE}<INT>>"},
      {"ROW<a INT, b VARCHAR>", "ROW{ROW/ANGLE}<A INT, B VARCHAR>"},
      {"STRUCT(a INT)", "ROW{STRUCT/PARENS}<A INT>"},
      {"ROW<a ROW<x INT, y INT>, b INT>", "ROW{ROW/ANGLE}<A ROW{ROW/ANGLE}<X INT, Y INT>, B INT>"},
  };
  for (const auto &[text, expected] : rows) EXPECT_EQ(type_of(text), expected) << text;
}

TEST(Types, TimestampAndDecimalParameters) {
  // The single detail is True when a precision, a width and scale, or WITH TIME ZONE is written.
  // WITHOUT TIME ZONE alone leaves it False, as does an entity. Parameters are kept as numbers, so
  // 007 becomes 7, and a scale above the width, as in DECIMAL(5, 10), is accepted at this stage.
  const std::pair<const char *, const char *> rows[] = {
      {"TIMESTAMP", "TIMESTAMP(-){False}"},
      {"TIMESTAMP(3)", "TIMESTAMP(3){True}"},
      {"TIMESTAMP WITH TIME ZONE", "TIMESTAMP(-,TZ){True}"},
      {"TIMESTAMP(6) WITHOUT TIME ZONE", "TIMESTAMP(6){True}"},
      {"TIMESTAMP WITHOUT TIME ZONE", "TIMESTAMP(-){False}"},
      {"TIMESTAMP(007)", "TIMESTAMP(7){True}"},
      {"TIMESTAMP#users", "TIMESTAMP(-)#USERS{False}"},
      {"DECIMAL(10, 2)", "DECIMAL(10,2){True}"},
      {"DECIMAL(5, 10)", "DECIMAL(5,10){True}"},
  };
  for (const auto &[text, expected] : rows) EXPECT_EQ(type_of(text), expected) << text;
  // The defaults are read from the datamodel, so changing them there does not break this case. The
  // False detail still tells a bare DECIMAL from one that spells out the same numbers.
  const auto [width, scale] = datamodel::get_decimal_default_width_and_scale();
  EXPECT_EQ(type_of("DECIMAL"), "DECIMAL(" + std::to_string(width) + "," + std::to_string(scale) + "){False}");
  // Digits beyond 64 bits are refused where they are written.
  EXPECT_EQ(user_error("SELECT x IS NULL::TIMESTAMP(99999999999999999999)"),
            "NUMBER-OUT-OF-RANGE|Number 99999999999999999999 is too large.|[[1, 18], [1, 48]]|null");
  // The two locations span the whole type, from the D at column 18 to the closing parenthesis at
  // column 49, although only the first number is too large.
  EXPECT_EQ(user_error("SELECT x IS NULL::DECIMAL(99999999999999999999, 2)"),
            "NUMBER-OUT-OF-RANGE|Number 99999999999999999999 is too large.|[[1, 18], [1, 49]]|null");
}

TEST(Types, EntityIsAFeatureIdentifier) {
  Walked w = walk_text("SELECT x IS NULL::BIGINT#customers");
  // The entry is looked up by the hash of the upper-cased name, not by that of a node. It carries
  // no position or clause either, unlike identifiers registered from the tree.
  EXPECT_EQ(render(w, w.store->get_value(AntlrSetValueEnum::REGISTER_TOKEN, get_hash_native(Value("CUSTOMERS")))),
            R"([{"function": "FEATURE_IDENTIFIER", "feature_used": "CUSTOMERS"}])");
}

TEST(Types, InfringementsInnerFirst) {
  // Exit handlers run for children before their parents, so the order is INT32 at column 32,
  // STRUCT at 23, then LIST at 18. INT32 is a single token and gives one location; the other two
  // give their first and last tokens.
  EXPECT_EQ(infringements("SELECT x IS NULL::LIST<STRUCT<a INT32>>"),
            (std::vector<std::string>{
                "USE-CANONICAL-TYPE: Use canonical type INT instead of alias INT32 @1:32",
                "USE-ROW: Use type ROW instead of type STRUCT @1:23 @1:37",
                "USE-ARRAY: Use type ARRAY instead of type LIST @1:18 @1:38"}));
  // One type can break two rules: the keyword is reported first, then the parentheses, both at the
  // same span. The feature name is already known here although AS total comes after the type in
  // the text.
  EXPECT_EQ(infringements("SELECT x IS NULL::LIST(INT) AS total"),
            (std::vector<std::string>{
                "USE-ARRAY: Use type ARRAY instead of type LIST (defining feature TOTAL) @1:18 @1:26",
                "USE-ANGLE-BRACKETS-ARRAY: Use ARRAY<...> instead of ARRAY(...) for type syntax (defining feature TOTAL) "
                "@1:18 @1:26"}));
}

TEST(Types, UnnamedRowFieldsAreRefused) {
  // The single location is the unnamed BIGINT at column 29, not the start of the row type.
  EXPECT_EQ(user_error("SELECT x IS NULL::ROW<a INT, BIGINT>"),
            "ROW-FIELD-ERROR|ROW fields must be named: ROW(field1 type1, field2 type2, ...)|[[1, 29]]|null");
}

TEST(Types, StackLifecycle) {
  // Two standalone types each get their own entry; no stack stays open.
  Walked w = walk_text("SELECT x IS NULL::INT AND y IS NULL::BIGINT");
  // The stack is an optional: no value means that no standalone type is being walked, which
  // differs from a stack that is open but empty. The cases below exercise both states.
  EXPECT_FALSE(w.listener->type_stack.has_value());
  Value scalar = find_node(w, "ScalarType");
  try {
    // The handler is called out of turn, after the walk has closed the stack, so it has nowhere to
    // put its type. ADD_FAILURE is reached only if the call returns without throwing.
    lorvask_handlers().exit_handler("ScalarType")(*w.listener, scalar);
    ADD_FAILURE();
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.code(), "TYPE-STACK-IS-NONE");
    EXPECT_EQ(e.message(), "Type stack is None for ScalarType: INT");
  }
  Value standalone = find_node(w, "StandaloneType");
  try {
    // Closing without an open stack is an error too, and its message names no type.
    lorvask_handlers().exit_handler("StandaloneType")(*w.listener, standalone);
    ADD_FAILURE();
  } catch (const shared::UserException &e) {
    EXPECT_EQ(e.message(), "Type stack is None");
  }
  // An empty stack registers nothing and closes.
  Walked empty = walk_text("SELECT 1");
  // Opens a stack by hand without pushing a type, so the exit handler meets the open but empty
  // state.
  empty.listener->type_stack.emplace();
  lorvask_handlers().exit_handler("StandaloneType")(*empty.listener, find_node(empty, "IntegerLiteral"));
  EXPECT_FALSE(empty.listener->type_stack.has_value());
}

// Where the store ignores writes (inside the SQL text of a query), types
// still build: the stack lives in the listener.
TEST(Types, TypesBuildWhereTheStoreIgnoresWrites) {
  HostParse parsed = parse_host_tree("SELECT X IS NULL::ARRAY<ROW<A BIGINT>>");
  auto store = std::make_shared<GlobalListenerState>(lorvask_default_contexts());
  Lorvask listener(store, nullptr);
  // The statement's own start empties the store, so the walk starts below it.
  Value query = parsed.tree->root();
  while (node_class(query) != "QuerySpecification") query = walk_node(query)->children().front();
  // The region has to be entered before the walk and is left open throughout, so that the writes
  // made by the handlers are ignored.
  listener.enter_unrecorded_region("transform_cua");
  EXPECT_NO_THROW(walk(listener, query, true));
  EXPECT_FALSE(listener.type_stack.has_value());
  // Null for the whole key shows that the writes really were ignored; otherwise the walk could
  // have passed above with entries in the store.
  EXPECT_TRUE(store->get_value(AntlrSetValueEnum::REGISTER_TOKEN).is_null());
}

}  // namespace
}  // namespace tarnwick::parser::testing
