// Feature-table rewrite.
#include "components/translator/rewrites/rewrite_features_tables.h"

#include <algorithm>
#include <string_view>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "components/orchestrator/services.h"
#include "components/registry/features.h"
#include "components/translator/dependencies.h"
#include "components/translator/query/renderer.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/functions/registry.h"
#include "datamodel/misc/models.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type_parser.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueMap;
using Names = std::vector<std::string>;

namespace {

// Joins the features that read external rows into one table feature and turns their columns into
// reads of it. With two or more members, the rewrite checks dependencies, sorts members into
// sources and columns, gives BIND_VALUES and BIND_COLUMNS their query text, stores the table,
// replaces the columns and finally removes the sources. That order matters: column types and
// original definitions are read from the set before they are replaced. With one member no table
// feature is made. This constant is both the table's `key` and the input of the hash in its name.
const char *const kGroupKey = "ONLY_ONE";

bool one_of(std::string_view f, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return f == n; });
}
// Extract members are columns of the table only, query members are sources only, and bindings are
// sources whose bound features are the columns.
bool is_extract(const std::string &f) { return one_of(f, {"EXTERNAL_SQL_EXTRACT", "EXTERNAL_VIEW_EXTRACT"}); }
bool is_query(const std::string &f) { return one_of(f, {"EXTERNAL_SQL_QUERY", "EXTERNAL_VIEW_QUERY"}); }
bool is_binding(const std::string &f) { return one_of(f, {"BIND_SQL", "BIND_SQL_OR", "BIND_VALUES", "BIND_COLUMNS"}); }
// The functions a query member's direct dependencies may have once a table is built; anything else
// raises.
bool is_literal_function(const std::string &f) {
  return one_of(f, {"INPUT", "BIND_VALUES", "BIND_SQL", "BIND_SQL_OR", "BIND_COLUMNS", "SOURCE_JDBC", "SOURCE_HTTP",
                    "SOURCE_REDIS", "VALUE"});
}

// Reads the binding's `features` parameter. A value that is not text is converted to text, so each
// entry yields a name.
Names bound_names(const std::string &name, const LocalFeatures &set) {
  Names out;
  for (const ExprPtr &e : registry::get_feature_param(name, "features", set)->get_inner_exprs(&set)) {
    const Value v = e->get_value();
    const std::string *text = v.string_like();
    out.push_back(text ? *text : shared::py_str(v));
  }
  return out;
}

// The rows of one BIND_VALUES member as SQL: a nested translation that
// selects its bound features over a set holding the member, its bound
// features and their upstream, never another member of the table. A member
// whose rows would need another member cannot be translated on its own.
std::string bind_values_query(const std::string &member, const Names &bound, LocalFeatures &set,
                              const std::unordered_map<std::string, std::string> &owner_of,
                              shared::LanguageEnum language) {
  // `own` starts with the member and the features it binds, and its keys are the starting points
  // of the upstream search.
  LocalFeatures own;
  own.set(member, set.get(member));
  for (const auto &b : bound) own.set(b, set.get(b));
  const datamodel::LocalFeaturesPtr reach = set.union_with(own);
  const Names upstream = get_upstream_dependencies(own.keys(), *reach, nullptr, false);
  for (const auto &name : upstream) {
    // A name without an owner is an ordinary feature and may be used, as may one owned by this
    // member. If another binding owns y and this member's bound x depends on y, the translation
    // stops here.
    auto owner = owner_of.find(name);
    if (owner == owner_of.end() || owner->second == member) continue;
    // Members are entered as their own owner, so an owner equal to the name means the name is a
    // member and not a bound feature. Only the message differs.
    const bool is_member = owner->second == name;
    throw shared::UserException(
        codes::kBindValuesDependsOnBinding,
        "BIND_VALUES feature " + member + " depends on " +
            (is_member ? "feature " + name + ", which is itself a member of the feature table"
                       : "feature " + name + ", which is bound by " + owner->second) +
            ". The values of a BIND_VALUES binding must not depend on another binding or external source of the "
            "same query.");
  }
  // The upstream features go in first and `own` is laid over them; names the set does not hold are
  // skipped.
  auto query_set = std::make_shared<LocalFeatures>();
  for (const auto &name : upstream)
    if (FeaturePtr f = set.get(name)) query_set->set(name, f);
  query_set->update(own);
  // The nested chain rewrites its own copy; the request's features stay as
  // they are until this rewrite replaces them.
  datamodel::LocalFeaturesPtr nested = query_set->clone();
  auto attributes = datamodel::QueryAttributes::create();
  // The nested query selects exactly the features this member binds.
  attributes->select = datamodel::Expression::IdentifierList(datamodel::expr_to_feature_names(
      registry::get_feature_param(member, "features", set)));
  const Value result = orchestrator::services().fetch_sql_query(attributes, nested, language, "rewrite_table");
  // The service result must be a map with a text `query`; any other shape raises instead of
  // storing an unusable query.
  const Value *query = result.is_map() ? result.as_map().find("query") : nullptr;
  if (!query || !query->is_string())
    throw shared::ApplicationException("COMPONENT-RESULT-INVALID", "fetch_sql_query must return the query text");
  return query->as_string();
}

std::string bind_columns_query(const FeaturePtr &member, shared::LanguageEnum language) {
  const auto declaration = datamodel::get_function_registry().get_function("BIND_COLUMNS");
  if (!declaration)
    throw shared::UserException(codes::kBindColumnsNotRegistered, "BIND_COLUMNS function is not registered.");
  const std::string *text = nullptr;
  const std::string *generic = nullptr;
  // Looks for two text templates in one pass: the one for the requested language and the general
  // SQL one. When the language is SQL both pointers end up on the same text.
  for (const auto &[lang, entry] : declaration->templates) {
    if (lang == language && entry.kind == datamodel::TemplateEntry::Kind::Text) text = &entry.text;
    if (lang == shared::LanguageEnum::SQL && entry.kind == datamodel::TemplateEntry::Kind::Text) generic = &entry.text;
  }
  // The SQL template is required even when the requested language has its own.
  if (!generic) throw shared::KeyError("BIND_COLUMNS has no template for LanguageEnum.SQL");
  // The pointers refer to text inside `declaration`, which must stay alive until the template is
  // rendered.
  if (!text) text = generic;

  const auto quote = datamodel::wi_sql_factory(language);
  // The names the template can use. The lambda for `p` captures the member pointer by value, so
  // the feature lives as long as the callable.
  ValueMap values{
      {"p", Value::callable("p",
                            [member](const shared::CallArgs &a) {
                              const Value *name = a.get("name", 0);
                              const std::string *text = name ? name->string_like() : nullptr;
                              const ExprPtr *e = text ? member->params.find(*text) : nullptr;
                              // A missing argument, an unknown parameter and a null expression all
                              // give the template a null value instead of an error.
                              return e && *e ? Value(*e) : Value();
                            })},
      {"jexpr", Value::callable("jexpr",
                                [](const shared::CallArgs &a) {
                                  const Value *v = a.get("expr", 0);
                                  return Value(_jexpr_for_bind_columns_template(v ? *v : Value()));
                                })},
      {"wi", Value::callable("wi",
                             [quote](const shared::CallArgs &a) {
                               const Value *x = a.get("identifier", 0);
                               if (!x) throw shared::TypeError("wi() needs an identifier");
                               const auto e = x->object_as<datamodel::Expr>();
                               const std::string *s = x->string_like();
                               // An expression is quoted by its value text, a string as it stands,
                               // and any other value by its plain text form.
                               return Value(quote(e ? e->get_value_str() : s ? *s : shared::py_str(*x), false));
                             })},
      {"zip", query::zip_callable()},
      {"language", shared::enum_value(language)},
  };
  std::string rendered(shared::unicode::strip(shared::TemplateCompiled(*text).render(values)));
  // Removes one outer pair of parentheses and the space inside it: "( SELECT 1 )" becomes "SELECT
  // 1", while "((x))" becomes "(x)".
  if (rendered.size() >= 2 && rendered.front() == '(' && rendered.back() == ')')
    rendered = std::string(shared::unicode::strip(std::string_view(rendered).substr(1, rendered.size() - 2)));
  return rendered;
}

}  // namespace

// The hashed key is constant, so each call gives the same name and a set holds at most one such
// table.
std::string feature_table_name() { return "EXTERNAL_WITH_BINDINGS_" + shared::alphanum_hash(kGroupKey); }

std::string _jexpr_for_bind_columns_template(const Value &expr) {
  if (auto e = expr.object_as<datamodel::Expr>()) return e->get_value_str();
  return shared::py_str(expr);
}

datamodel::LocalFeaturesPtr get_local_input_features_from_feature_names(const std::string &feature_table_name,
                                                                        const Names &feature_names,
                                                                        LocalFeatures &local_features,
                                                                        const ValueMap &overwrite_params) {
  // The columns go into a new set under the original names; nothing is replaced until the caller
  // merges it.
  auto out = std::make_shared<LocalFeatures>();
  for (const auto &name : feature_names) {
    datamodel::TypePtr type = registry::get_feature_type(name, local_features);
    // An override that is not a map, has no `type`, or has a null one leaves the feature's own
    // type in force. The same holds for a type given as neither text nor a type object.
    if (const Value *over = overwrite_params.find(name); over && over->is_map())
      if (const Value *t = over->as_map().find("type"); t && !t->is_null()) {
        if (const std::string *text = t->string_like()) type = datamodel::deserialize_type(*text);
        else if (auto given = t->object_as<datamodel::Type>()) type = given;
      }
    // `source` embeds the feature as the set holds it now, so the columns must be built before the
    // caller overwrites those names.
    datamodel::FeaturePtr column = datamodel::create_feature_or_raise(ValueMap{
                       {"name", Value(name)},
                       {"function", Value("EXTRACT_FROM_TABLE")},
                       {"params",
                        Value(ValueMap{
                            {"feature", Value(datamodel::Expression::Literal(Value(name), shared::DataTypeEnum::FEATURE))},
                            {"table", Value(datamodel::Expression::Identifier(feature_table_name))},
                            {"type", Value(datamodel::Expression::LiteralType(type))},
                            {"source", Value(datamodel::Expression::LiteralFeature(
                                           registry::get_feature(name, local_features)))},
                        })},
                   });
    // Typed at once: the table feature, typed before its columns, reads
    // their types through its "features" parameter.
    column->feature_type = type;
    out->set(name, std::move(column));
  }
  return out;
}

LocalFeatures &rewrite_features_tables(LocalFeatures &local_features, shared::LanguageEnum language) {
  // Members keep the order of the set, which in turn fixes the order of the table's sources and
  // columns.
  Names members;
  for (const auto &[name, feature] : local_features.items())
    if (feature && (is_extract(feature->function) || is_query(feature->function) || is_binding(feature->function)))
      members.push_back(name);

  // From two members on they share one table; a lone member takes the shorter path at the end.
  if (members.size() >= 2) {
    const std::string table_name = feature_table_name();
    LocalFeatures table_set;
    Names columns, sources, query_dependencies;
    for (const auto &m : members)
      if (FeaturePtr f = local_features.get(m); f && is_query(f->function))
        for (auto &d : compute_direct_dependencies(m, local_features, nullptr, false))
          query_dependencies.push_back(std::move(d));
    // This check comes before this function writes anything to the set. Names that the set does
    // not hold pass through.
    for (const auto &d : query_dependencies)
      if (FeaturePtr f = local_features.get(d); f && !is_literal_function(f->function))
        throw shared::UserException(codes::kArgumentShouldBeLiteral,
                                    "Please use metaprogramming instructions instead of this.");

    // Which member provides each name (a member itself, or a feature a
    // binding binds): a BIND_VALUES member's rows may rest on none but its own.
    std::unordered_map<std::string, std::string> owner_of;
    for (const auto &m : members) {
      // `try_emplace` keeps the first owner, so a name already entered is not reassigned when a
      // later binding binds it too.
      owner_of.try_emplace(m, m);
      if (FeaturePtr f = local_features.get(m); f && is_binding(f->function))
        for (const auto &b : bound_names(m, local_features)) owner_of.try_emplace(b, m);
    }

    for (const auto &m : members) {
      // A writable record is needed because bindings get a `query` parameter below.
      const FeaturePtr f = local_features.writable(m);
      if (!f)
        throw shared::UserException(codes::kFeatureNotFoundInLocalFeatures,
                                    "Feature " + m + " not found in local_features.");
      table_set.set(m, f);
      // For an extract e and a BIND_VALUES v that binds a and b, the columns are e, a, b and the
      // only source is v.
      if (is_extract(f->function)) columns.push_back(m);
      if (is_query(f->function)) sources.push_back(m);
      // Extract and query members are done at this point; the rest of the loop handles bindings.
      if (!is_binding(f->function)) continue;
      sources.push_back(m);
      const Names bound = bound_names(m, local_features);
      for (const auto &b : bound) {
        const FeaturePtr bf = local_features.get(b);
        // Each bound name must exist in the set, since its type and definition are needed to build
        // the column that replaces it.
        if (!bf)
          throw shared::UserException(codes::kFeatureOverwrittenByTableNotFound,
                                      "Feature " + b + " overwritten by a table was not found in local_features.");
        columns.push_back(b);
        table_set.set(b, bf);
      }
      // Only these two kinds have their query text made here; BIND_SQL and BIND_SQL_OR members go
      // into the table without this step.
      if (f->function == "BIND_VALUES")
        f->params.set("query", datamodel::Expression::LiteralVarchar(
                                   bind_values_query(m, bound, local_features, owner_of, language)));
      else if (f->function == "BIND_COLUMNS")
        f->params.set("query", datamodel::Expression::LiteralVarchar(bind_columns_query(f, language)));
    }

    // Built after the loop, when the bindings have their `query`, and before any column is
    // replaced, so it lists members and bound features instead of the table reads that take their
    // names.
    std::vector<ExprPtr> catalog;
    for (const auto &[name, feature] : table_set.items()) catalog.push_back(datamodel::Expression::LiteralFeature(feature));
    local_features.set(table_name,
                       datamodel::create_feature_or_raise(ValueMap{
                           {"name", Value(table_name)},
                           {"function", Value("EXTERNAL_WITH_BINDINGS")},
                           {"params", Value(ValueMap{
                                          {"key", Value(datamodel::Expression::Identifier(kGroupKey))},
                                          {"sources", Value(datamodel::Expression::IdentifierList(sources))},
                                          {"features", Value(datamodel::Expression::IdentifierList(columns))},
                                          {"dependencies", Value(datamodel::Expression::Empty())},
                                          {"catalog", Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(
                                                          std::move(catalog))))},
                                      })},
                       }));
    // Column types are collected while the original features are still in the set; after the
    // update below, the same names stand for reads of the table.
    ValueMap overrides;
    for (const auto &c : columns)
      overrides.set(c, Value(ValueMap{{"type", Value(std::static_pointer_cast<shared::HostObject>(
                                                   registry::get_feature_type(c, local_features)))}}));
    // Extract members are among the columns, so they are replaced here and need no removal.
    local_features.update(*get_local_input_features_from_feature_names(table_name, columns, local_features, overrides));
    // Sources leave last, because the types and definitions of the columns above are read while
    // the sources are still present.
    for (const auto &s : sources) local_features.pop(s);
    // All BIND_VALUES members known at the start were sources and are gone, so this catches one
    // that entered the set during the rewrite.
    for (const auto &[name, feature] : local_features.items())
      if (feature && feature->function == "BIND_VALUES")
        throw shared::UserException(codes::kBindValuesStillPresent,
                                    "BIND_VALUES feature " + name + " is still present in local_features.");
    return local_features;
  }

  if (members.empty()) return local_features;
  // A single member: a binding serves as the table of its bound features.
  std::vector<std::pair<std::string, FeaturePtr>> bindings;
  // The bindings are copied out first because the loop below updates the set. A lone query or
  // extract member leaves this list empty, and the set is returned unchanged.
  for (const auto &[name, feature] : local_features.items())
    if (feature && is_binding(feature->function)) bindings.emplace_back(name, feature);
  // The binding stays in the set under its own name, which the new columns use as their table. No
  // overrides are passed, so each column takes its feature's own type.
  for (const auto &[name, feature] : bindings)
    local_features.update(
        *get_local_input_features_from_feature_names(name, bound_names(name, local_features), local_features));
  return local_features;
}

}  // namespace tarnwick::translator::rewrites
