// Feature <-> registry rows: expression dictionaries, the error table, the
// inputs of a feature, and a feature surviving Feature -> rows -> Feature.
#include "datamodel/features/converters.h"
#include "datamodel/types/type_parser.h"
#include "shared/context_vars.h"
#include "shared/pyrepr.h"
#include "test_support.h"

using namespace tarnwick::datamodel;
using tarnwick::shared::FeatureStatusEnum;
using tarnwick::shared::Value;
using tarnwick::shared::ValueList;

namespace {

// The result has no id, type or dependencies. A test that converts it to rows must set at least
// the id first, since both row conversions refuse a feature without one.
FeaturePtr feature(const std::string &name, const std::string &function, ExprMap params = {}) {
  auto f = std::make_shared<Feature>();
  f->name = name;
  f->function = function;
  f->params = std::move(params);
  return f;
}

Value dict(ValueMap m) { return Value(std::move(m)); }

}  // namespace

TEST(Converters, ExpressionDictionaries) {
  EXPECT_EQ(tarnwick::shared::py_repr(Value(expr_to_dict(Expression::Empty()))), "{'kind': 'EMPTY'}");
  auto lit = Expression::LiteralVarchar("x");
  auto d = expr_to_dict(lit);
  // The entries are checked by position, so the order in which the keys are written is held fixed
  // here, not only their presence.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[0].first, "kind");
  EXPECT_EQ(d.entries()[1].first, "type");
  EXPECT_EQ(d.entries()[2].first, "value");

  // A type literal is stored as the type's text, so reading it back means parsing that text again.
  // The comparison is made on the rebuilt type rather than on the string.
  auto type_lit = expr_to_dict(Expression::LiteralType(deserialize_type("ARRAY<DECIMAL(10,2)>")));
  EXPECT_EQ(type_lit.at("type"), Value("TYPE"));
  EXPECT_EQ(type_lit.at("value"), Value("ARRAY<DECIMAL(10,2)>"));
  auto back = dict_to_expr(Value(type_lit));
  EXPECT_TRUE(back->get_value_type()->equals(*deserialize_type("ARRAY<DECIMAL(10,2)>")));

  // A null literal converts in one direction only: its dictionary has no "value" key, and without
  // that key the way back raises an error instead of yielding a null.
  auto null_lit = expr_to_dict(Expression::Literal(Value(), scalar("BIGINT")));
  EXPECT_FALSE(null_lit.contains("value"));
  EXPECT_EQ(error_code_of([&] { dict_to_expr(Value(null_lit)); }), "EXPR-NOT-SUPPORTED");

  auto arr = Expression::IdentifierList({"A", "B"});
  EXPECT_TRUE(dict_to_expr(Value(expr_to_dict(arr)))->equals(*arr));
  EXPECT_TRUE(dict_to_expr(Value(expr_to_dict(ExprPtr(std::make_shared<ArrayExpr>()))))->equals(ArrayExpr()));
  // The kind decides alone here: the stray value 3 next to EMPTY is ignored, not refused.
  EXPECT_TRUE(dict_to_expr(dict({{"kind", Value("EMPTY")}, {"value", Value(3)}}))->is_empty());
}

TEST(Converters, ErrorTable) {
  struct Case {
    std::function<void()> call;
    std::string code;
    std::string message;
  };
  // Shared by the last cases through reference captures. They change only copies of it, so it
  // still lacks an id whenever a case runs.
  auto f = feature("F", "ADD");
  const Case cases[] = {
      {[] { expr_to_dict(Value(int64_t{5})); }, "EXPR-MUST-BE-AN-EXPR", "5 must be an Expr, not <class 'int'>."},
      {[] { expr_to_dict(ExprPtr(std::make_shared<RowExpr>())); }, "EXPR-NOT-SUPPORTED-FOR-SERIALIZATION",
       "Expr = ROW() not supported for serialization"},
      {[] { dict_to_expr(dict({{"value", Value(1)}})); }, "EXPR-NOT-SUPPORTED", "Expr = {'value': 1} not supported"},
      {[] { dict_to_expr(dict({{"kind", Value("ROW")}, {"value", Value(1)}})); }, "TYPE-NOT-SUPPORTED",
       "Expr = {'kind': 'ROW', 'value': 1} not supported"},
      {[] { dict_to_expr(dict({{"kind", Value("literal")}, {"value", Value(1)}})); }, "TYPE-NOT-SUPPORTED",
       "Expr = {'kind': 'literal', 'value': 1} not supported"},
      {[] {
         // The default computed row has no datatype either, yet the error names the dependencies,
         // so that check has to come before the datatype check.
         SQLMFeature row;
         row.unnamed_dependencies = Value(ValueList{});
         SQLMFeature_to_Feature(row, SQLMFeatureComputed());
       },
       "UNNAMED-DEPENDENCIES-MUST-BE-A-DICTIONARY", "Unnamed dependencies must be a dictionary, got <class 'list'>"},
      {[] {
         SQLMFeature row;
         row.name = "NS.F";
         SQLMFeature_to_Feature(row, SQLMFeatureComputed());
       },
       "SQLM-FEATURE-COMPUTED-DATATYPE-IS-NONE", "sqlm_feature_computed.datatype is None for sqlm_feature.name='NS.F'"},
      {[&] { Feature_to_SQLMFeature(*f); }, "FEATURE-ID-REQUIRED", "Feature ID is required"},
      {[&] { Feature_to_SQLMFeatureComputed(*f, LocalFeatures()); }, "FEATURE-ID-REQUIRED", "Feature ID is required"},
      {[&] {
         // With an id but neither type nor dependencies, the type is reported. Together with the
         // cases around it this fixes the order of the checks: id, type, dependencies.
         auto g = f->model_copy();
         g->id = tarnwick::shared::Uuid::random();
         Feature_to_SQLMFeatureComputed(*g, LocalFeatures());
       },
       "FEATURE-TYPE-REQUIRED", "Feature type is required"},
      {[&] {
         auto g = f->model_copy();
         g->id = tarnwick::shared::Uuid::random();
         g->feature_type = scalar("BIGINT");
         Feature_to_SQLMFeatureComputed(*g, LocalFeatures());
       },
       "FEATURE-DEPENDENCIES-REQUIRED", "Feature dependencies is required"},
  };
  // Every call runs twice, once for the code and once for the message, so a case must fail the
  // same way when repeated. Each one therefore builds its own rows or copies.
  for (const auto &c : cases) {
    EXPECT_EQ(error_code_of(c.call), c.code);
    EXPECT_EQ(error_message_of(c.call), c.message);
  }
}

TEST(Converters, FeatureSurvivesRowsExceptTheFieldsNotReadBack) {
  // The project_id expectations below need an empty identity, which a user context left by an
  // earlier test would spoil.
  tarnwick::shared::reset_context_vars();
  LocalFeatures lf;
  lf.set("IN_A", feature("IN_A", "INPUT"));
  lf.set("IN_B", feature("IN_B", "INPUT"));
  lf.set("OTHER", feature("OTHER", "ADD"));

  auto unnamed = feature("UNNAMED_1", "ARRAY_CONSTRUCTOR",
                         {{"expressions", Expression::IdentifierList({"IN_A"})}});
  unnamed->feature_type = deserialize_type("ARRAY<BIGINT>");
  auto f = feature("NS.F", "ADD",
                   {{"a", Expression::Identifier("IN_A")},
                    {"b", Expression::LiteralBigint(2)},
                    {"t", Expression::LiteralType(deserialize_type("ROW<x DECIMAL(10,2), y VARCHAR#USERS>"))},
                    {"e", Expression::Empty()}});
  f->id = tarnwick::shared::Uuid::random();
  f->feature_type = deserialize_type("BIGINT#USERS");
  f->status = FeatureStatusEnum::BETA;
  f->description = "sum";
  f->unnamed_dependencies.set("UNNAMED_1", unnamed);
  // Only IN_A and IN_B may come out as inputs. OTHER is in lf but its function is ADD, while DEEP,
  // NS.F and GONE have no entry in lf and must be passed over without an error. IN_B stands first
  // here, yet the expected list starts with IN_A.
  f->dependencies = OrderedMap<int64_t>{{"IN_B", 1}, {"IN_A", 1}, {"OTHER", 1}, {"DEEP", 2}, {"NS.F", 1}, {"GONE", 1}};
  f->computed_properties = Value::map();
  // This and the next three fields get values other than their defaults; otherwise the closing
  // checks could not tell a field that is not read back from one that is.
  f->meta.as_map().set("position_info", Value(ValueList{Value(1), Value(0), Value(1), Value(5)}));
  f->signature = "(BIGINT, BIGINT) -> BIGINT";
  f->formula = "IN_A + 2";
  f->restrictions = Value(ValueList{Value("TRINO")});

  auto row = Feature_to_SQLMFeature(*f);
  auto computed = Feature_to_SQLMFeatureComputed(*f, lf);
  EXPECT_EQ(row->project_id, "");
  EXPECT_EQ(computed->project_id, "");
  EXPECT_EQ(row->status, "BETA");
  EXPECT_EQ(computed->datatype, "BIGINT#USERS");
  EXPECT_EQ(computed->inputs, Value(ValueList{Value("IN_A"), Value("IN_B")}));
  EXPECT_TRUE(computed->properties.is_map() && computed->properties.as_map().empty());
  // Addresses are compared because two empty maps would look equal even if the row shared the
  // feature's own map.
  EXPECT_NE(computed->properties.map_ptr(), f->computed_properties.map_ptr());  // a fresh mapping
  const auto &stored = row->unnamed_dependencies.as_map().at("UNNAMED_1").as_map();
  EXPECT_EQ(stored.entries()[0].first, "name");  // the record's field order
  EXPECT_EQ(stored.at("feature_type"), Value("ARRAY<BIGINT>"));
  EXPECT_EQ(row->params.as_map().entries()[2].first, "t");

  auto back = SQLMFeature_to_Feature(*row, *computed);
  EXPECT_EQ(back->name, f->name);
  EXPECT_EQ(back->function, f->function);
  EXPECT_TRUE(back->feature_type->equals(*f->feature_type));
  EXPECT_EQ(back->params.keys(), f->params.keys());
  for (const auto &[k, e] : f->params) EXPECT_TRUE(back->param(k)->equals(*e)) << k;
  EXPECT_EQ(back->status, FeatureStatusEnum::BETA);
  EXPECT_EQ(back->description, "sum");
  EXPECT_EQ(back->id, f->id);
  EXPECT_EQ(back->dependencies, f->dependencies);
  // An assertion that stops the test, because the next line dereferences what find returns.
  ASSERT_TRUE(back->unnamed_dependencies.contains("UNNAMED_1"));
  EXPECT_TRUE(back->unnamed_dependencies.find("UNNAMED_1")->get()->feature_type->equals(*unnamed->feature_type));
  // Not read back: meta, signature, restrictions and formula keep the defaults.
  EXPECT_TRUE(back->meta.as_map().empty());
  EXPECT_FALSE(back->signature.has_value());
  EXPECT_FALSE(back->formula.has_value());
  EXPECT_TRUE(back->restrictions.as_list().empty());
}

TEST(Converters, ProjectIdComesFromTheIdentity) {
  auto f = feature("F", "INPUT");
  f->id = tarnwick::shared::Uuid::random();
  tarnwick::shared::set_user_context(Value(ValueMap{{"id", Value("u1")}, {"project_id", Value("p42")}}));
  EXPECT_EQ(Feature_to_SQLMFeature(*f)->project_id, "p42");
  tarnwick::shared::reset_context_vars();
  // The same feature now gives an empty project_id, so the value is taken from the context at each
  // conversion and not kept on the feature.
  EXPECT_EQ(Feature_to_SQLMFeature(*f)->project_id, "");
}

TEST(Converters, UuidTextAndDeepStoredExpressions) {
  auto u = tarnwick::shared::Uuid::random();
  EXPECT_EQ(parse_uuid(u.str()), u);
  EXPECT_THROW(parse_uuid("not-a-uuid"), tarnwick::shared::ValueError);
  Value deep = dict({{"kind", Value("IDENTIFIER")}, {"value", Value("A")}});
  // Each pass wraps the previous value in a one-item ARRAY, giving 300 arrays around a valid
  // identifier. Depth is thus the only ground for refusal, and it must surface as a coded error.
  for (int i = 0; i < 300; ++i) deep = dict({{"kind", Value("ARRAY")}, {"value", Value(ValueList{deep})}});
  EXPECT_EQ(error_code_of([&] { dict_to_expr(deep); }), "EXPR-TOO-DEEP");
}
