// The render fixture.
#include "components/translator/functions/testing/render_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "components/registry/registry_lookup.h"
#include "components/translator/functions/testing/value_compare.h"
#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/expr.h"
#include "datamodel/expr_and_features/local_features.h"
#include "datamodel/functions/lookups.h"
#include "datamodel/translator/sql_utils.h"
#include "datamodel/types/type_parser.h"
#include "db/duckdb_connection.h"
#include "shared/context_vars.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"
#include "template/template.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::functions::testing {

namespace dm = tarnwick::datamodel;
using json = nlohmann::json;
using shared::CallArgs;
using shared::LanguageEnum;
using shared::Value;

namespace {

// Bounds the recursion over nodes and types taken from a case file. Counting starts at 0, so depth
// 64 is still handled. Beyond it `build_node` rejects the case, while `mark_scd` returns the type
// as it is.
constexpr int kMaxNodeDepth = 64;

// The language enumeration as templates see it: LanguageEnum.DUCKDB.
class LanguageEnumObject : public shared::HostObject {
 public:
  std::string type_name() const override { return "EnumType"; }
  std::string str() const override { return "<enum 'LanguageEnum'>"; }
  // Hands out the same kind of enum value that `context` stores under `language`, so a template
  // can compare `language == LanguageEnum.DATAFUSION`. A name that is no language yields no
  // attribute.
  std::optional<Value> get_attr(std::string_view name) const override {
    if (auto l = shared::enum_find<LanguageEnum>(name)) return shared::enum_value(*l);
    return std::nullopt;
  }
};

// Used while a case is being read, so a malformed case stops the loading instead of turning into a
// render outcome.
[[noreturn]] void bad_case(const std::string &id, const std::string &why) {
  throw std::invalid_argument("fixture case " + shared::py_repr_str(id) + ": " + why);
}

// The type text has no SCD form: a case with "scd": true marks each array
// of rows whose row has a field time_update as one, at any depth.
dm::TypePtr mark_scd(const dm::TypePtr &type, int depth) {
  // Builds new array and row types instead of changing the given ones, which may be shared. A null
  // type passes through, so an untyped element stays untyped.
  if (!type || depth > kMaxNodeDepth) return type;
  if (type->is_array()) {
    const auto &a = static_cast<const dm::ArrayType &>(*type);
    // The element is converted before the array itself, so nested arrays are marked as well: an
    // array of rows with time_update and a field holding another such array comes back with both
    // marked. A flag that is already set is kept.
    dm::TypePtr element = mark_scd(a.element_type, depth + 1);
    bool scd = a.scd;
    if (element && element->is_row())
      for (const auto &f : static_cast<const dm::RowType &>(*element).fields) scd = scd || f->name == "time_update";
    return std::make_shared<dm::ArrayType>(element, scd);
  }
  if (type->is_row()) {
    std::vector<dm::RowFieldPtr> fields;
    for (const auto &f : static_cast<const dm::RowType &>(*type).fields)
      fields.push_back(std::make_shared<dm::RowField>(f->name, mark_scd(f->field_type, depth + 1)));
    return std::make_shared<dm::RowType>(std::move(fields));
  }
  return type;
}

dm::TypePtr type_from(const json &j, const std::string &id, bool scd = false) {
  if (!j.is_string()) bad_case(id, "a type must be a Corvex type text");
  dm::TypePtr type = dm::deserialize_type(j.get<std::string>());
  return scd ? mark_scd(type, 0) : type;
}

// The registry a case describes: feature name -> dependency map (null for a
// feature without one).
class FixtureRegistry : public registry::RegistryLookup {
 public:
  std::map<std::string, dm::FeaturePtr> features;
  // An unknown name gives null, which differs from a known feature whose dependencies are unset.
  dm::FeaturePtr get_feature(const std::string &name) const override {
    auto it = features.find(name);
    return it == features.end() ? nullptr : it->second;
  }
  bool is_feature(const std::string &name) const override { return features.contains(name); }
  std::string type_name() const override { return "FixtureRegistry"; }
};

Value literal_value(const json &j) {
  if (j.is_null()) return Value();
  if (j.is_boolean()) return Value(j.get<bool>());
  // Integers have to be tested before numbers in general, because `is_number` holds for both. So 3
  // becomes an integer and 3.0 a double.
  if (j.is_number_integer()) return Value(j.get<int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  // Arrays and objects are kept as their JSON text, so `literal_sql` later writes them as a quoted
  // string.
  return Value(j.dump());
}

// Null and booleans are handled first because Python's text for them (None, True) is not the SQL
// spelling. Strings go through the dialect's own quoting, and what is left, such as numbers, is
// written as Python's `str` would.
std::string literal_sql(const Value &v, LanguageEnum language) {
  if (v.is_null()) return "NULL";
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  if (v.is_string()) return dm::sql_literal_string(v.as_string(), language);
  return shared::py_str(v);
}

}  // namespace

// Everything read from one case, together with the lookups that the template callables need. It is
// filled by the constructor and only read afterwards; the callables made by `context` share
// ownership of it.
struct FixtureCase::State {
  std::string id, function, identifier = "result";
  dm::TypePtr identifier_type;
  std::vector<std::pair<std::string, dm::ExprPtr>> args;
  // Keyed by node address, which stays valid because `args` owns the top nodes and each array or
  // row owns its elements. Copying a node would lose its SQL text.
  std::unordered_map<const dm::Expr *, json> node_sql;
  std::vector<std::pair<std::string, dm::TypePtr>> local_types;
  std::optional<std::string> query_sql;
  std::optional<ExampleRef> example;
  std::optional<std::string> expected;
  std::optional<int64_t> precision;
  bool as_query = false;
  std::string from;
  std::vector<std::string> tables;
  bool scd = false;
  std::shared_ptr<FixtureRegistry> registry;
  std::shared_ptr<dm::LocalFeatures> local_features = std::make_shared<dm::LocalFeatures>();

  // Builds a node and its elements depth first and records the SQL text given for each of them, so
  // `sql_of` can find an override at any level.
  dm::ExprPtr build_node(const json &j, int depth) {
    if (depth > kMaxNodeDepth) bad_case(id, "nodes nested too deep");
    if (!j.is_object() || !j.contains("kind")) bad_case(id, "a node needs a kind");
    std::string kind = j["kind"].get<std::string>();
    dm::TypePtr type = j.contains("type") ? type_from(j["type"], id, scd) : nullptr;
    dm::ExprPtr node;
    if (kind == "literal") {
      node = std::make_shared<dm::LiteralExpr>(literal_value(j.value("value", json())), type);
    } else if (kind == "identifier") {
      if (!j.contains("name")) bad_case(id, "an identifier node needs a name");
      node = std::make_shared<dm::IdentifierExpr>(j["name"].get<std::string>(), type);
    } else if (kind == "array" || kind == "row") {
      std::vector<dm::ExprPtr> elements;
      const json items = j.value("elements", json::array());
      for (const auto &e : items) elements.push_back(build_node(e, depth + 1));
      if (kind == "array") node = std::make_shared<dm::ArrayExpr>(std::move(elements), type);
      else node = std::make_shared<dm::RowExpr>(std::move(elements), type);
    } else if (kind == "empty") {
      node = std::make_shared<dm::EmptyExpr>(type);
    } else {
      bad_case(id, "unknown node kind " + shared::py_repr_str(kind));
    }
    // A node without "sql" is recorded with a JSON null, which `sql_of` treats as no override.
    node_sql[node.get()] = j.value("sql", json());
    return node;
  }

  // An explicit text wins over one derived from the node. A plain string serves all dialects; an
  // object is searched for the dialect's name, then for "SQL". With {"DUCKDB": "a", "SQL": "b"},
  // DuckDB gets a and Trino gets b; without the "SQL" key, Trino would get the derived text.
  std::string sql_of(const dm::Expr &node, LanguageEnum language) const {
    auto found = node_sql.find(&node);
    if (found != node_sql.end()) {
      const json &sql = found->second;
      if (sql.is_string()) return sql.get<std::string>();
      if (sql.is_object()) {
        std::string key(shared::enum_name(language));
        if (sql.contains(key)) return sql[key].get<std::string>();
        if (sql.contains("SQL")) return sql["SQL"].get<std::string>();
      }
    }
    switch (node.kind) {
      case shared::ExpressionTypeEnum::IDENTIFIER: return dm::quote_identifier(node.get_value_identifier(), language);
      case shared::ExpressionTypeEnum::LITERAL: return literal_sql(node.get_value(), language);
      case shared::ExpressionTypeEnum::EMPTY: return "";
      default: break;
    }
    std::string out = "ARRAY[";
    const auto &elements = static_cast<const dm::ArrayExpr &>(node).value;
    // Elements are written through `sql_of` again, so their own overrides count: an array of the
    // literals 1 and 2 gives ARRAY[1,2].
    for (size_t i = 0; i < elements.size(); ++i) out += (i ? "," : "") + sql_of(*elements[i], language);
    return out + "]";
  }

  // Accepts a feature name or a node. A name is checked against the case's own identifier and then
  // against the local features, where a match replaces the identifier's type. A node uses the type
  // it carries.
  dm::TypePtr type_of(const Value &x) const {
    dm::TypePtr type;
    if (const std::string *name = x.string_like()) {
      if (*name == identifier) type = identifier_type;
      for (const auto &[n, t] : local_types)
        if (n == *name) type = t;
      if (!type)
        throw shared::ApplicationException(dm::codes::kFeatureNotInLocalFeatures,
                                           "Feature " + shared::py_repr_str(*name) + " has no type in the fixture");
      return type;
    }
    auto node = x.object_as<dm::Expr>();
    // An empty node is refused here even when it carries a type, so templates need to test an
    // optional parameter with `ne` before asking for its type.
    if (!node || !(node->is_literal() || node->is_identifier() || node->is_array() || node->is_row()))
      throw shared::UserException("NODE-NOT-LITERAL-OR-IDENTIFIER", "node=" + shared::py_repr(x) + " is neither a literal nor an identifier");
    type = node->type;
    // An identifier node without a type is looked up by its name, so the case may state the type
    // once under "local_features" instead of on each node.
    if (!type && node->is_identifier()) return type_of(Value(node->get_value_identifier()));
    if (!type) throw shared::ApplicationException("FIXTURE-NODE-WITHOUT-TYPE", "node=" + shared::py_repr(x) + " has no type");
    return type;
  }

  // The shared test behind `ne` and `try_jexpr`. A parameter counts as omitted when it is no
  // expression, is an empty node or has the empty type; a node with no type at all still counts as
  // given.
  static bool given(const Value &v) {
    auto node = v.object_as<dm::Expr>();
    return node && !(node->type && node->type->is_empty()) && !node->is_empty();
  }
};

// The order of reading matters: the id comes first because each later complaint quotes it, and
// `scd` must be known before any type is read, since `type_from` applies it.
FixtureCase::FixtureCase(const json &d) : state_(std::make_shared<State>()) {
  State &s = *state_;
  s.id = d.value("id", "");
  if (s.id.empty()) bad_case(s.id, "a case needs an id");
  s.function = d.value("function", "");
  if (s.function.empty()) bad_case(s.id, "a case needs a function");
  s.identifier = d.value("identifier", "result");
  s.scd = d.value("scd", false);
  if (d.contains("identifier_type")) s.identifier_type = type_from(d["identifier_type"], s.id, s.scd);
  // These are copied into named variables because `items()` only refers to its object; iterating
  // over the temporary returned by `value` would leave the loops below with a dangling reference.
  const json args = d.value("args", json::object()), local_types = d.value("local_features", json::object());
  for (const auto &[name, node] : args.items()) s.args.emplace_back(name, s.build_node(node, 0));
  for (const auto &[name, type] : local_types.items()) s.local_types.emplace_back(name, type_from(type, s.id, s.scd));
  if (d.contains("registry")) {
    s.registry = std::make_shared<FixtureRegistry>();
    for (const auto &[name, dependencies] : d["registry"].items()) {
      auto f = std::make_shared<dm::Feature>();
      f->name = name;
      f->function = "INPUT";
      // An object gives the feature a dependency map, even an empty one, while null leaves the map
      // unset. A case can therefore tell "depends on nothing" from "not known".
      if (dependencies.is_object()) {
        f->dependencies.emplace();
        for (const auto &[dependency, depth] : dependencies.items()) f->dependencies->set(dependency, depth.get<int64_t>());
      } else if (!dependencies.is_null()) {
        bad_case(s.id, "a registry entry is a dependency map or null");
      }
      s.registry->features[name] = f;
    }
  }
  if (d.contains("query_sql")) s.query_sql = d["query_sql"].get<std::string>();
  if (d.contains("example")) s.example = ExampleRef{d["example"].at("function").get<std::string>(), d["example"].at("call").get<std::string>()};
  if (d.contains("expected")) s.expected = d["expected"].get<std::string>();
  if (d.contains("precision")) s.precision = d["precision"].get<int64_t>();
  // "value" treats the SQL as an expression to be wrapped in a SELECT, "query" as a complete
  // statement; `check_on_duckdb` picks between them through `as_query`.
  std::string execution = d.value("execution", "value");
  if (execution != "value" && execution != "query") bad_case(s.id, "execution is \"value\" or \"query\"");
  s.as_query = execution == "query";
  s.from = d.value("from", "");
  const json tables = d.value("tables", json::array());
  for (const auto &t : tables) s.tables.push_back(t.get<std::string>());
}

FixtureCase::~FixtureCase() = default;
FixtureCase::FixtureCase(FixtureCase &&) noexcept = default;

const std::string &FixtureCase::id() const { return state_->id; }
const std::string &FixtureCase::function() const { return state_->function; }
const std::optional<ExampleRef> &FixtureCase::example() const { return state_->example; }
const std::optional<std::string> &FixtureCase::expected() const { return state_->expected; }

// Builds the names a template may use, bound to one dialect. QUERYPLAN has no texts of its own
// here and is treated as Trino, so `language` inside the template reads TRINO for both.
shared::ValueMap FixtureCase::context(LanguageEnum requested) const {
  const LanguageEnum language = requested == LanguageEnum::QUERYPLAN ? LanguageEnum::TRINO : requested;
  // The callables hold the state by shared ownership, so a context remains usable after the
  // `FixtureCase` that made it is gone.
  std::shared_ptr<const State> s = state_;
  // Finds the argument by keyword or as the first positional one. The returned reference points
  // into the call's arguments and must not be kept beyond the call.
  auto node_arg = [](const CallArgs &a, const char *what) -> const Value & {
    const Value *v = a.get("node", 0);
    if (!v) throw shared::TypeError(std::string(what) + "() needs a node");
    return *v;
  };
  // The checks run from the most specific mistake to the general one: a list gets its own error
  // code before the test for an expression, which it would also fail. A row is refused because it
  // has no single SQL text here.
  auto jexpr = [s, language, node_arg](const CallArgs &a) -> Value {
    const Value &v = node_arg(a, "jexpr");
    if (v.is_list())
      throw shared::ApplicationException("JEXPR-SHOULD-NOT-BE-A-LIST", "node=" + shared::py_repr(v) + " should not be a list!");
    auto node = v.object_as<dm::Expr>();
    if (!node) throw shared::ApplicationException("JEXPR-MUST-BE-AN-EXPR", "node=" + shared::py_repr(v) + " must be a Expr!");
    if (node->is_row())
      throw shared::ApplicationException("JEXPR-SHOULD-NOT-BE-ROW", "node=" + shared::py_repr(v) + " should not be a row!");
    return Value(s->sql_of(*node, language));
  };
  // Makes one getter per target language. The object form returns the type itself, so neither the
  // target nor `include_parameters` affects it; the text form keeps the serializer's default
  // unless the template passes that flag.
  auto type_getter = [s](LanguageEnum target, bool as_object) {
    return [s, target, as_object](const CallArgs &a) -> Value {
      const Value *x = a.get("x", 0);
      if (!x) throw shared::TypeError("a type getter needs a node or a feature name");
      dm::TypePtr type = s->type_of(*x);
      if (as_object) return Value(type);
      const Value *params = a.get("include_parameters", 1);
      dm::SerializeOptions options;
      if (params) options.include_parameters = params->truthy();
      return Value(type->serialize(target, options));
    };
  };
  shared::ValueMap c;
  c.set("jexpr", Value::callable("jexpr", jexpr));
  // Shows in text whether the parameter was given: the literal 2 becomes Some(2), an omitted one
  // None. The test comes before `jexpr`, so an omitted value that `jexpr` would reject does not
  // raise.
  c.set("try_jexpr", Value::callable("try_jexpr", [jexpr, node_arg](const CallArgs &a) {
          const Value &v = node_arg(a, "try_jexpr");
          if (!State::given(v)) return Value("None");
          return Value("Some(" + jexpr(CallArgs{{v}, {}}).as_string() + ")");
        }));
  c.set("ne", Value::callable("ne", [node_arg](const CallArgs &a) { return Value(State::given(node_arg(a, "ne"))); }));
  // Looks up the case's arguments by exact name. A name the case leaves out raises even if the
  // function declares it, so an optional parameter must be listed with a node of kind "empty".
  c.set("p", Value::callable("p", [s](const CallArgs &a) {
          const Value *name = a.get("param_name", 0);
          const std::string *text = name ? name->string_like() : nullptr;
          if (text)
            for (const auto &[n, node] : s->args)
              if (n == *text) return Value(node);
          throw shared::ApplicationException("PARAM-NOT-FOUND", "get_feature_param: param_name=" +
                                                                    (text ? shared::py_repr_str(*text) : std::string("None")) +
                                                                    " not found for identifier=" + shared::py_repr_str(s->identifier));
        }));
  c.set("gt", Value::callable("gt", type_getter(language, false)));
  // The targets of `gtf` and `gta` stay the same for each dialect, whereas `gt` follows the
  // dialect being rendered.
  c.set("gtf", Value::callable("gtf", type_getter(LanguageEnum::CORVEX, false)));
  c.set("gto", Value::callable("gto", type_getter(language, true)));
  c.set("gta", Value::callable("gta", type_getter(LanguageEnum::DATAFUSION_ARROW, false)));
  // An argument that is no expression yields an empty list, so a template's loop over it simply
  // writes nothing.
  c.set("gie", Value::callable("gie", [s, node_arg](const CallArgs &a) {
          auto node = node_arg(a, "gie").object_as<dm::Expr>();
          shared::ValueList out;
          if (node)
            for (const auto &e : node->get_inner_exprs(s->local_features.get())) out.push_back(Value(e));
          return Value(std::move(out));
        }));
  c.set("wi", dm::wi_sql_callable(language));
  // Stands in for the lookup of recorded SQL. The case's "query_sql" is returned whatever
  // reference is asked for, and the reference appears only in the error raised when the case has
  // none. A query that is not null would need a nested request, so it is refused.
  c.set("qtwh", Value::callable("qtwh", [s](const CallArgs &a) -> Value {
          const Value *query = a.get("query", 0);
          const Value *reference = a.get("reference", 1);
          std::string ref = reference ? shared::py_str(*reference) : "";
          if (query && !query->is_null())
            throw shared::ApplicationException("FIXTURE-NESTED-REQUEST", "The render fixture runs no nested request");
          if (!s->query_sql)
            throw shared::ApplicationException("REFERENCE-NOT-FOUND", "Reference " + shared::py_repr_str("default." + ref) +
                                                                          " not found; present: []");
          return Value(*s->query_sql);
        }));
  c.set("identifier", Value(s->identifier));
  c.set("local_features", Value(std::static_pointer_cast<shared::HostObject>(s->local_features)));
  // The snapshot is declared in the `if` itself so that it outlives the pointer taken from it
  // until the value has been copied into the context.
  if (auto globals = tmpl::globals_snapshot(); const Value *zip = globals->find("zip")) c.set("zip", *zip);
  c.set("language", shared::enum_value(language));
  c.set("LanguageEnum", Value(std::static_pointer_cast<shared::HostObject>(std::make_shared<LanguageEnumObject>())));
  return c;
}

// Sorts a case into one of five outcomes: it looks up the template text, settles missing texts and
// placeholders, and only then renders. Expected refusals are returned as data so they can be
// stored in the golden file.
RenderOutcome FixtureCase::render(LanguageEnum requested) const {
  const LanguageEnum language = requested == LanguageEnum::QUERYPLAN ? LanguageEnum::TRINO : requested;
  const State &s = *state_;
  RenderOutcome o;
  std::optional<std::string> text;
  try {
    text = dm::get_function_template_text(s.function, language);
  } catch (const shared::UserException &e) {
    // Only the refusal of a dialect becomes an outcome. Another user error from the lookup is
    // passed on, since it says something about the case or the registry and not about the dialect.
    if (e.code() != dm::codes::kFunctionNotSupportedInDialect) throw;
    o.kind = RenderOutcome::Kind::NotSupported;
    o.code = e.code();
    o.message = e.message();
    return o;
  }
  if (!text) {
    // As the SQL writer: a function with a text for another dialect is the
    // user's refusal for this one.
    const auto config = dm::get_function_config(s.function);
    // Tells two absences apart. FIXTURE_PARTIAL has a text for DuckDB alone, so rendering it for
    // Trino is a refusal the user would see; a record with no text for any dialect is reported as
    // having no template.
    if (std::any_of(config->templates.begin(), config->templates.end(),
                    [](const auto &t) { return t.second.kind == dm::TemplateEntry::Kind::Text; })) {
      o.kind = RenderOutcome::Kind::NotSupported;
      o.code = dm::codes::kFunctionNotSupportedInDialect;
      o.message = "Function " + config->name + " is not supported in " + std::string(shared::enum_name(language));
      return o;
    }
    o.kind = RenderOutcome::Kind::NoTemplate;
    o.code = kCannotFindTemplate;
    o.message = "Can't find template for identifier=" + shared::py_repr_str(s.identifier);
    return o;
  }
  o.template_text = *text;
  // The case's registry is in place only while this scope object lives, that is until `render`
  // returns, so it cannot leak into the next case. Without a "registry" entry the current store is
  // left as it is.
  std::optional<shared::RegistryStoreScope> store;
  if (s.registry) store.emplace(Value(std::static_pointer_cast<shared::HostObject>(s.registry)));
  // Must come before the rendering, because a placeholder contains no template syntax that would
  // fail and would otherwise come out as if it were SQL. The template text is already stored, so
  // the outcome still shows it.
  if (text->starts_with("[***")) {
    o.kind = RenderOutcome::Kind::Placeholder;
    o.code = kEarlySqlEvaluation;
    o.message = "SQL output for identifier=" + shared::py_repr_str(s.identifier) +
                " will fail during SQL evaluation. Template: " + *text + ".";
    return o;
  }
  // A user error raised by the template, for example through `user_error`, becomes an outcome with
  // its code and message. When nothing is thrown, the initial `kind` of the outcome stands.
  try {
    o.sql = shared::TemplateCompiled(*text).render(context(language));
  } catch (const shared::UserException &e) {
    o.kind = RenderOutcome::Kind::UserError;
    o.code = e.code();
    o.message = e.message();
  }
  return o;
}

// These names are written to the golden file, so changing one alters each stored outcome of that
// kind. The final return is reached only for a value outside the enumeration.
const char *outcome_kind_name(RenderOutcome::Kind kind) {
  switch (kind) {
    case RenderOutcome::Kind::Sql: return "sql";
    case RenderOutcome::Kind::NotSupported: return "not_supported";
    case RenderOutcome::Kind::NoTemplate: return "no_template";
    case RenderOutcome::Kind::Placeholder: return "placeholder";
    case RenderOutcome::Kind::UserError: return "user_error";
  }
  return "?";
}

// The ordered JSON type keeps the keys in the order they are set here, which keeps the golden
// file's text stable. "template" is left out when no text was found, and an outcome holds either
// "sql" or a code with its message.
nlohmann::ordered_json RenderOutcome::to_json() const {
  nlohmann::ordered_json j;
  j["outcome"] = outcome_kind_name(kind);
  if (!template_text.empty()) j["template"] = template_text;
  if (kind == Kind::Sql) {
    j["sql"] = sql;
  } else {
    j["code"] = code;
    j["message"] = message;
  }
  return j;
}

// Returns nothing both when the values agree and when the case states no expected value, so a
// caller that wants to count real checks has to look at `expected()` as well.
std::optional<std::string> FixtureCase::check_on_duckdb() const {
  const State &s = *state_;
  if (!s.expected) return std::nullopt;
  RenderOutcome o = render(LanguageEnum::DUCKDB);
  if (o.kind != RenderOutcome::Kind::Sql) return std::string("no DuckDB SQL: ") + o.code + " " + o.message;
  // Each check opens its own connection, and the tables, the render and the expected value all use
  // it, so both queries see the same data.
  db::Connection connection(db::ConnectionOptions{.locked_down = true});
  // Both sides are wrapped alike. With the SQL ABS(x) and "from" set to t, the statement is SELECT
  // ABS(x) AS result FROM t. In query mode the text runs unchanged and "from" is ignored, so the
  // expected value must then be a full statement too.
  auto run = [&](const std::string &what, const std::string &sql, db::QueryResult &out) -> std::optional<std::string> {
    try {
      out = connection.query(s.as_query ? sql : "SELECT " + sql + " AS result" + (s.from.empty() ? "" : " FROM " + s.from));
    } catch (const db::DatabaseError &e) {
      return "DuckDB refused the " + what + ": " + e.what();
    }
    return std::nullopt;
  };
  try {
    for (const auto &t : s.tables) connection.execute(t);
  } catch (const db::DatabaseError &e) {
    return std::string("fixture table failed: ") + e.what();
  }
  db::QueryResult actual, expected;
  if (auto failed = run("render", o.sql, actual)) return failed;
  if (auto failed = run("expected value", *s.expected, expected)) return failed;
  // Equal row counts are established first because the loop below uses one index for both results.
  if (actual.rows.size() != expected.rows.size())
    return std::to_string(actual.rows.size()) + " rows against " + std::to_string(expected.rows.size());
  // Rows are compared whole and in the order DuckDB returns them, so a case with several rows
  // needs an order that is fixed on both sides. The first differing row ends the check.
  for (size_t r = 0; r < actual.rows.size(); ++r)
    if (auto d = compare_values(Value(actual.rows[r]), Value(expected.rows[r]), s.precision))
      return "row " + std::to_string(r) + ": " + *d;
  return std::nullopt;
}

// One malformed case stops the whole load: errors from the JSON parser, from a missing "cases" key
// and from the case constructor all pass through to the caller.
std::vector<FixtureCase> load_fixture_cases(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read " + path);
  json j = json::parse(in);
  std::vector<FixtureCase> out;
  for (const auto &c : j.at("cases")) out.emplace_back(c);
  return out;
}

// Renders each case for the library's dialects, then either rewrites the golden file or compares
// with it. Differences are gathered, not thrown, so one run shows them all.
std::vector<std::string> check_golden_renders(const std::string &cases_path, const std::string &golden_path) {
  std::vector<FixtureCase> cases = load_fixture_cases(cases_path);
  nlohmann::ordered_json rendered = nlohmann::ordered_json::object();
  std::vector<std::string> differences;
  for (const auto &c : cases) {
    // A repeated id is reported because the later case replaces the earlier one in `rendered`,
    // which would leave the first without a golden entry.
    if (rendered.contains(c.id())) differences.push_back("case id " + c.id() + " is used twice");
    nlohmann::ordered_json per_dialect;
    for (LanguageEnum l : kLibraryDialects) per_dialect[std::string(shared::enum_name(l))] = c.render(l).to_json();
    // Holds `render` to its rule that QUERYPLAN is written as Trino. The golden file has no
    // separate entry for it, so a divergence would otherwise go unseen.
    if (c.render(LanguageEnum::QUERYPLAN).to_json() != per_dialect["TRINO"])
      differences.push_back(c.id() + ": QUERYPLAN renders differently from TRINO");
    rendered[c.id()] = std::move(per_dialect);
  }
  // Only the exact value 1 triggers the rewrite. All cases have been rendered by then, so an
  // exception on the way leaves the old file untouched. Problems found so far, such as repeated
  // ids, are still returned.
  const char *update = std::getenv("TW_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(golden_path) << rendered.dump(2) << "\n";
    return differences;
  }
  std::ifstream in(golden_path);
  if (!in) return {"golden file " + golden_path + " is missing (TW_UPDATE_GOLDEN=1 writes it)"};
  nlohmann::ordered_json golden = nlohmann::ordered_json::parse(in);
  for (const auto &[id, dialects] : rendered.items()) {
    if (!golden.contains(id)) {
      differences.push_back(id + ": no golden");
      continue;
    }
    // A dialect absent from the golden entry reads as null, which no outcome equals, so it is
    // reported as a difference and does not raise.
    for (const auto &[dialect, outcome] : dialects.items())
      if (golden[id].value(dialect, nlohmann::ordered_json()) != outcome)
        differences.push_back(id + " " + dialect + ": rendered " + outcome.dump() + ", golden " +
                              golden[id].value(dialect, nlohmann::ordered_json()).dump());
  }
  // The reverse direction: the loop above visits only rendered ids, so an entry left behind by a
  // removed or renamed case would not show up there.
  for (const auto &[id, _] : golden.items())
    if (!rendered.contains(id)) differences.push_back(id + ": golden without a case");
  return differences;
}

}  // namespace tarnwick::translator::functions::testing
