// The split of EXTERNAL_SQL / EXTERNAL_VIEW features into a query feature
// and an extract feature.
#include <gtest/gtest.h>

#include "../common/feature_fixtures.h"
#include "components/registry/features.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "shared/exceptions.h"

namespace rw = tarnwick::translator::rewrites;
using namespace tw_test;
using Names = std::vector<std::string>;
using sh::LanguageEnum;

namespace {

// Checks the rewrite that splits an external feature in two: a query feature named after it with
// _QUERY added, which packs the needed fields into one column called final_row, and an extract
// feature under the old name that reads this column. A final node gets all fields of its declared
// row; otherwise the fields come from the EXTRACT features in the set that read it. Tests fill the
// set, set final nodes and language where they matter, run the rewrite, then look at key order,
// parameters and properties. For failures, user_error returns the raised exception so its code,
// message and extensions can be compared, and fails the test when nothing was raised.
sh::UserException user_error(const std::function<void()> &fn) {
  try {
    fn();
  } catch (const sh::UserException &e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return sh::UserException("NONE", "");
}

// The field names are in mixed case, and the expected texts have id and name, so the tests also
// show that the rewrite folds them to lower case.
dm::TypePtr orders_row() {
  return dm::row_of({dm::row_field("Id", dm::scalar("BIGINT")), dm::row_field("Name", dm::scalar("VARCHAR"))});
}

// There is no source_table parameter here, which lets a test see that the query feature gets an
// empty one. A type that is not a row may be passed to provoke the type error.
dm::FeaturePtr external(const std::string &name, dm::TypePtr type = orders_row(), const std::string &function = "EXTERNAL_SQL") {
  return feature(name, function,
                 {{"query", text("SELECT * FROM orders")},
                  {"on_condition", id("USER_ID")},
                  {"type", dm::Expression::LiteralType(std::move(type))}});
}

// The fields argument may be one text or an array of texts; the rewrite has to read both forms.
dm::FeaturePtr extract(const std::string &name, const std::string &base, dm::ExprPtr fields) {
  return feature(name, "EXTRACT", {{"base", id(base)}, {"fields", std::move(fields)}});
}

std::string param_text(const dm::FeaturePtr &f, const std::string &param) {
  return f->params.find(param)->get()->get_value_str();
}
// Written in the CORVEX form whatever language the set has, so expected types read the same for
// each dialect.
std::string declared_type(const dm::FeaturePtr &f) {
  return f->params.find("type")->get()->get_value_type()->serialize(LanguageEnum::CORVEX);
}

TEST(FunctionExternal, AFinalNodeIsSplitWithEveryFieldByteExactPerDialect) {
  // The line breaks and spaces around the SELECT are part of the expected text, so a change to the
  // template's indentation fails here. BigQuery differs twice: SELECT AS STRUCT, and STRUCT in
  // place of ROW.
  const std::vector<std::pair<LanguageEnum, std::string>> cases = {
      {LanguageEnum::DUCKDB,
       "\n                SELECT *, ROW(id,name) AS final_row FROM (SELECT * FROM orders)\n            "},
      {LanguageEnum::BIGQUERY,
       "\n                SELECT AS STRUCT *, STRUCT(id,name) AS final_row FROM (SELECT * FROM orders)\n            "},
  };
  for (const auto &[language, sql] : cases) {
    SCOPED_TRACE(sh::enum_name(language));
    auto ext = external("orders_api");
    // One feature stands before the external one and one after it, to make the change of position
    // visible in the key list.
    auto lf = local_set({feature("USER_ID", "INPUT"), ext, feature("LATER", "ADD")});
    lf->set_language(language);
    // Being a final node makes the whole row needed, although no EXTRACT in the set reads it.
    lf->final_nodes = {"orders_api"};
    rw::rewrite_function_external(*lf);

    // The external feature leaves its place between USER_ID and LATER, and its two halves are
    // appended at the end, the query before the extract that refers to it.
    EXPECT_EQ(lf->keys(), (Names{"USER_ID", "LATER", "ORDERS_API_QUERY", "orders_api"}));
    auto query = lf->get("ORDERS_API_QUERY");
    EXPECT_EQ(query->function, "EXTERNAL_SQL_QUERY");
    EXPECT_EQ(query->params.keys(), (Names{"query", "on_condition", "source_table"}));
    EXPECT_EQ(param_text(query, "query"), sql);
    // The ON condition moves to the query half; the key list of the extract half has none.
    EXPECT_EQ(*query->params.find("on_condition"), *ext->params.find("on_condition"));
    EXPECT_TRUE(query->params.find("source_table")->get()->is_empty());

    auto split = lf->get("orders_api");
    EXPECT_EQ(split->name, "orders_api");
    EXPECT_EQ(split->function, "EXTERNAL_SQL_EXTRACT");
    EXPECT_EQ(split->params.keys(), (Names{"source", "column", "type"}));
    EXPECT_EQ(split->params.find("source")->get()->get_value_identifier(), "ORDERS_API_QUERY");
    EXPECT_EQ(param_text(split, "column"), "final_row");
    EXPECT_EQ(declared_type(split), "ROW<id BIGINT, name VARCHAR>");

    auto once = dm::local_features_to_readable_format(*lf);
    // The functions written by the split are not split again, so a second run leaves the set as it
    // is.
    rw::rewrite_function_external(*lf);
    EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(once));
  }
}

// Without a final node the row is made from what readers ask for, in the order they are met. N
// asks for Name, then B for id and NAME; after folding, NAME repeats the first one, so the row is
// name, id and not the declared id, name.
TEST(FunctionExternal, OtherwiseTheFieldsReadByExtractsInTheirOrder) {
  auto first = extract("N", "orders_api", text("Name"));
  auto second = extract("B", "orders_api", arr({text("id"), text("NAME")}));
  // Reads another base, so its field Missing must neither enter the row nor raise the error for an
  // unknown field.
  auto elsewhere = extract("O", "other", text("Missing"));
  auto lf = local_set({external("orders_api"), first, second, elsewhere});
  lf->set_language(LanguageEnum::DUCKDB);
  rw::rewrite_function_external(*lf);
  EXPECT_EQ(declared_type(lf->get("orders_api")), "ROW<name VARCHAR, id BIGINT>");
  EXPECT_NE(param_text(lf->get("ORDERS_API_QUERY"), "query").find("ROW(name,id) AS final_row"), std::string::npos);
  EXPECT_EQ(lf->get("N"), first);  // the readers are untouched
  EXPECT_EQ(first->function, "EXTRACT");

  // Neither a final node nor read by an EXTRACT: the split still takes place, with an empty row on
  // both halves.
  auto unread = local_set({external("orders_api")});
  rw::rewrite_function_external(*unread);
  EXPECT_EQ(declared_type(unread->get("orders_api")), "ROW<>");
  EXPECT_NE(param_text(unread->get("ORDERS_API_QUERY"), "query").find("SELECT *, ROW() AS final_row"), std::string::npos);
}

TEST(FunctionExternal, NamesThatAreNotPlainIdentifiersAreQuoted) {
  // The second name has a closing parenthesis. Unquoted, it would end the ROW call early and turn
  // the rest into an alias. The names are still folded inside the quotes, so AS becomes as.
  auto type = dm::row_of({dm::row_field("order id", dm::scalar("BIGINT")), dm::row_field("x) AS y", dm::scalar("BIGINT"))});
  auto lf = local_set({external("ext", type)});
  lf->final_nodes = {"ext"};
  lf->set_language(LanguageEnum::DUCKDB);
  rw::rewrite_function_external(*lf);
  EXPECT_NE(param_text(lf->get("EXT_QUERY"), "query").find(R"(ROW("order id","x) as y") AS final_row)"),
            std::string::npos);
}

TEST(FunctionExternal, PropertiesAndSourceTable) {
  auto impure = external("v", orders_row(), "EXTERNAL_VIEW");
  // Two properties, of which only is_impure may pass to the halves; owner must be dropped.
  impure->properties = sh::Value(sh::ValueMap{{"owner", sh::Value("me")}, {"is_impure", sh::Value(true)}});
  impure->params.set("source_table", id("TABLE_X"));
  auto plain = external("s");
  plain->properties = sh::Value(sh::ValueMap{{"owner", sh::Value("me")}});
  auto lf = local_set({impure, plain});
  rw::rewrite_function_external(*lf);
  // Both halves carry the flag, so neither the query nor its extract can be taken for a pure
  // feature.
  for (const char *name : {"V_QUERY", "v"})
    EXPECT_EQ(sh::py_repr(lf->get(name)->properties), "{'is_impure': True}") << name;
  for (const char *name : {"S_QUERY", "s"}) EXPECT_EQ(sh::py_repr(lf->get(name)->properties), "{}") << name;
  EXPECT_EQ(lf->get("V_QUERY")->function, "EXTERNAL_VIEW_QUERY");
  EXPECT_EQ(lf->get("v")->function, "EXTERNAL_VIEW_EXTRACT");
  EXPECT_EQ(lf->get("V_QUERY")->params.find("source_table")->get()->get_value_identifier(), "TABLE_X");
}

// Each split removes the external feature and appends its query and its
// extract; a failure later in the set leaves the earlier splits done.
TEST(FunctionExternal, SeveralSplitsInSetOrderAndAFailureKeepsTheEarlierOnes) {
  auto lf = local_set({external("a"), feature("B", "ADD"), external("c"), feature("D", "ADD")});
  lf->final_nodes = {"a", "c"};
  rw::rewrite_function_external(*lf);
  // Step by step: splitting a gives B, c, D, A_QUERY, a; splitting c then gives B, D, A_QUERY, a,
  // C_QUERY, c. The features appended by the first split do not disturb the walk to the second.
  EXPECT_EQ(lf->keys(), (Names{"B", "D", "A_QUERY", "a", "C_QUERY", "c"}));
  EXPECT_EQ(lf->get("c")->function, "EXTERNAL_SQL_EXTRACT");

  // The external a is split first, then bad fails on its VARCHAR type. The set is not rolled back,
  // so a caller that catches the error holds a partly rewritten set.
  auto failing = local_set({external("a"), feature("B", "ADD"), external("bad", dm::scalar("VARCHAR"))});
  failing->final_nodes = {"a"};
  EXPECT_THROW(rw::rewrite_function_external(*failing), sh::UserException);
  EXPECT_EQ(failing->keys(), (Names{"B", "bad", "A_QUERY", "a"}));
}

TEST(FunctionExternal, Errors) {
  // Declared before the cases because the name check also looks in this store, and it has to live
  // until the last rewrite of the test.
  StoreInRequest store;
  store.store->add(feature("STORED_QUERY", "ADD"));
  // This name is taken too, but by an EXTERNAL_SQL_QUERY feature, which the check must accept,
  // unlike the ADD feature above.
  store.store->add(feature("OLD_QUERY", "EXTERNAL_SQL_QUERY"));
  // The first feature of a case is the one expected to fail; its name is compared with the
  // feature_name extension.
  struct Case {
    const char *what;
    std::vector<dm::FeaturePtr> features;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a type that is not a row",
       {external("bad", dm::scalar("VARCHAR"))},
       rw::codes::kExternalInvalidType,
       "The type returned by EXTERNAL functions must be ROW, not VARCHAR."},
      {"a field the row lacks",
       {external("bad"), extract("E", "bad", arr({text("id"), text("Price")}))},
       rw::codes::kFieldNotFound,
       "Field price not found in type_param. Please choose among dict_keys(['id', 'name'])"},
      {"the query name held in the set",
       {external("bad"), feature("BAD_QUERY", "ADD")},
       rw::codes::kExternalQueryNameTaken,
       "Feature BAD_QUERY already exists; it is the name of the query generated for external feature bad. Please "
       "rename one of them."},
      {"the query name held in the registry",
       {external("stored")},
       rw::codes::kExternalQueryNameTaken,
       "Feature STORED_QUERY already exists; it is the name of the query generated for external feature stored. "
       "Please rename one of them."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto done = external("done");
    auto lf = local_set(c.features);
    lf->set(done->name, done);  // handled after the failing one: untouched
    auto before = dm::local_features_to_readable_format(*lf);
    auto e = user_error([&] { rw::rewrite_function_external(*lf); });
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    // When the extension is absent, an empty value is printed instead of following a null pointer,
    // so the comparison fails with a readable message.
    EXPECT_EQ(sh::py_repr(e.extensions().as_map().find("feature_name") ? *e.extensions().as_map().find("feature_name")
                                                                        : sh::Value()),
              "'" + c.features[0]->name + "'");
    // The failing feature comes first and its checks run before the set is changed, so nothing may
    // differ from the snapshot.
    EXPECT_EQ(sh::Value(dm::local_features_to_readable_format(*lf)), sh::Value(before));
  }
  // A query feature left by an earlier split is no clash.
  auto lf = local_set({external("old")});
  rw::rewrite_function_external(*lf);
  EXPECT_EQ(lf->get("old")->function, "EXTERNAL_SQL_EXTRACT");
}

}  // namespace
