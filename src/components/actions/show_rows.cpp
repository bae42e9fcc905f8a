// Catalogue rows of SHOW FUNCTIONS, SIGNATURES, TESTS and DOCS.
#include "components/actions/show_rows.h"

#include <openssl/evp.h>

#include <algorithm>
#include <mutex>
#include <regex>

#include "components/registry/docs/display_order.h"
#include "components/registry/docs/registry.h"
#include "datamodel/functions/metadata.h"
#include "datamodel/functions/ordering.h"
#include "datamodel/functions/registry.h"
#include "shared/cache.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/logging.h"
#include "template/template_compiled.h"

namespace tarnwick::actions {

namespace {

namespace dm = tarnwick::datamodel;
using shared::FunctionCategoryEnum;
using shared::ValueMap;

const shared::log::Logger &logger() {
  static const shared::log::Logger &l = shared::log::get_logger("components.actions.show_entities");
  return l;
}

Value text_or_null(const std::optional<std::string> &s) { return s ? Value(*s) : Value(); }

Value text_list(const std::vector<std::string> &items) {
  ValueList out;
  out.reserve(items.size());
  for (const auto &s : items) out.push_back(Value(s));
  return Value(std::move(out));
}

Value nonempty_list_or_null(const std::optional<std::vector<std::string>> &items) {
  return items && !items->empty() ? text_list(*items) : Value();
}

Value order_pair(int64_t first, int64_t second) { return Value(ValueList{Value(first), Value(second)}); }

int64_t category_rank(FunctionCategoryEnum category) { return dm::get_member_display_order(category); }

std::string title_case(std::string text) {
  for (char &c : text)
    if (c == '_') c = ' ';
  bool after_letter = false;
  for (char &c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) c = after_letter ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c));
    after_letter = letter;
  }
  return text;
}

template <class Items>
int64_t count_items(const Items &items) {
  if (!items) return 0;
  return static_cast<int64_t>(dm::examples_only(*items).size());
}

template <class Doc>
int64_t count_documented(const Doc &doc) {
  int64_t n = 0;
  if (!doc) return n;
  for (const auto &sig : doc->signatures) n += count_items(sig.examples);
  return n;
}

template <class Config>
void collect_examples_of(const std::string &name, FunctionCategoryEnum category, const Config &config,
                         const ExampleVisitor &visit) {
  const auto &doc = config.doc;
  const int64_t declared = doc ? doc->display_order : 0;
  if (config.examples) {
    for (const auto &item : *config.examples) {
      const auto *e = std::get_if<dm::Example>(&item);
      if (!e) continue;
      visit(CatalogueExample{name, category, {category_rank(category), declared},
                             CatalogueExample::Source::Declaration, e});
    }
  }
  if (!doc) return;
  for (const auto &sig : doc->signatures) {
    if (!sig.examples || sig.examples->empty()) continue;
    const FunctionCategoryEnum sig_category = sig.category.value_or(category);
    const int64_t sig_order = sig.display_order.value_or(doc->display_order);
    for (const auto &item : *sig.examples) {
      const auto *e = std::get_if<dm::Example>(&item);
      if (!e) continue;
      visit(CatalogueExample{name, sig_category, {category_rank(sig_category), sig_order},
                             CatalogueExample::Source::DocumentedSignature, e});
    }
  }
}

std::string operator_display_name(const std::string &key, const dm::OperatorConfig &op) {
  return op.display_name && !op.display_name->empty() ? *op.display_name : key;
}

// ---- SHOW FUNCTIONS ----

Value function_row(const std::string &name, const dm::FunctionConfig &config) {
  const auto &doc = config.doc;
  ValueMap row;
  row.reserve(18);
  row.set("NAME", Value(name));
  row.set("CATEGORY", format_category(config.category));
  const std::string sub(shared::enum_name(config.subcategory));
  row.set("SUBCATEGORY", sub.empty() || sub == "DEFAULT" ? Value() : Value(sub));
  row.set("DISPLAY_ORDER", order_pair(category_rank(config.category), doc ? doc->display_order : 0));
  row.set("DESCRIPTION", doc ? text_or_null(doc->description) : Value());
  row.set("ALIASES", nonempty_list_or_null(config.aliases));
  row.set("OPERATOR", text_or_null(clean_operator(config.operator_form)));
  row.set("HAS_OPERATOR_FORM", Value(config.has_operator_form));
  row.set("PARAMETERS", text_list(config.positions));
  if (config.restrictions) {
    ValueList r;
    for (auto member : *config.restrictions) r.push_back(Value(std::string(shared::enum_name(member))));
    row.set("RESTRICTIONS", Value(std::move(r)));
  } else {
    row.set("RESTRICTIONS", Value());
  }
  // A declaration that names no inference mode shows none.
  const std::string mode(shared::enum_name(config.inference_mode));
  row.set("INFERENCE_MODE",
          mode.empty() || config.inference_mode == shared::InferenceModeEnum::UNSPECIFIED ? Value() : Value(mode));
  if (config.evaluation_mode.empty()) {
    row.set("EVALUATION_MODE", Value());
  } else {
    ValueList modes;
    for (auto m : config.evaluation_mode) modes.push_back(Value(std::string(shared::enum_name(m))));
    row.set("EVALUATION_MODE", Value(std::move(modes)));
  }
  if (doc && !doc->tags.empty()) {
    std::vector<std::string> tags;
    for (auto t : doc->tags) tags.push_back(dm::tag_name(t));
    std::sort(tags.begin(), tags.end());
    row.set("TAGS", text_list(tags));
  } else {
    row.set("TAGS", Value());
  }
  row.set("SIGNATURES_COUNT", Value(static_cast<int64_t>(doc ? doc->signatures.size() : 0)));
  row.set("EXAMPLES_COUNT", Value(count_examples(config)));
  row.set("LINKED_FUNCTIONS", Value());
  row.set("NOTES", doc ? text_or_null(doc->notes) : Value());
  row.set("SEE_ALSO", doc && !doc->see_also.empty() ? text_list(doc->see_also) : Value());
  return Value(std::move(row));
}

Value operator_row(const std::string &key, const dm::OperatorConfig &op) {
  const auto &doc = *op.doc;
  ValueMap row;
  row.reserve(18);
  row.set("NAME", Value(operator_display_name(key, op)));
  row.set("CATEGORY", format_category(op.category));
  const std::string sub(shared::enum_name(op.subcategory));
  row.set("SUBCATEGORY", sub.empty() || sub == "DEFAULT" ? Value() : Value(sub));
  row.set("DISPLAY_ORDER", order_pair(category_rank(op.category), doc.display_order));
  row.set("DESCRIPTION", text_or_null(doc.description));
  row.set("ALIASES", Value());
  row.set("OPERATOR", Value());
  row.set("HAS_OPERATOR_FORM", Value(false));
  row.set("PARAMETERS", Value());
  row.set("RESTRICTIONS", Value());
  row.set("INFERENCE_MODE", Value());
  row.set("EVALUATION_MODE", Value());
  row.set("TAGS", Value());
  row.set("SIGNATURES_COUNT", Value(static_cast<int64_t>(doc.signatures.size())));
  row.set("EXAMPLES_COUNT", Value(count_examples(op)));
  row.set("LINKED_FUNCTIONS", nonempty_list_or_null(op.linked_functions));
  row.set("NOTES", text_or_null(doc.notes));
  row.set("SEE_ALSO", !doc.see_also.empty() ? text_list(doc.see_also) : Value());
  return Value(std::move(row));
}

// ---- SHOW FUNCTION SIGNATURES ----

const std::vector<std::pair<std::string, std::vector<std::string>>> &family_examples() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"numeric", {"TINYINT", "SMALLINT", "INTEGER", "BIGINT", "FLOAT", "DOUBLE", "DECIMAL"}},
      {"comparable", {"BIGINT", "DOUBLE", "VARCHAR", "BOOLEAN", "DATE", "TIMESTAMP"}},
      {"any", {}},
  };
  return table;
}

Value generics_map(const std::vector<dm::DocGenericType> &generics) {
  if (generics.empty()) return Value();
  ValueMap out;
  for (const auto &g : generics) {
    const std::string family = dm::family_value(g.family);
    std::vector<std::string> types;
    if (!g.custom_types.empty()) {
      for (auto t : g.custom_types) types.push_back(std::string(shared::enum_name(t)));
    } else {
      for (const auto &[f, examples] : family_examples())
        if (f == family) types = examples;
    }
    ValueMap entry;
    entry.set("family", Value(family));
    entry.set("types", text_list(types));
    entry.set("description", Value(g.display()));
    out.set(g.name, Value(std::move(entry)));
  }
  return Value(std::move(out));
}

Value with_uniqid(ValueMap row) {
  const int64_t id = signature_uniqid(Value(row));
  row.set("UNIQID", Value(id));
  return Value(std::move(row));
}

DocsOrderResolver &docs_resolver() {
  static DocsOrderResolver resolver;
  return resolver;
}

}  // namespace

// ---- helpers ----

ValueList &sequentialize_display_order(ValueList &rows) {
  auto element = [](const Value &row, size_t i) -> int64_t {
    const Value *order = row.as_map().find("DISPLAY_ORDER");
    if (!order || !order->is_list() || order->as_list().size() <= i) return 0;
    const Value &v = order->as_list()[i];
    return v.is_int() ? v.as_int() : 0;
  };
  auto name = [](const Value &row) -> std::string {
    const Value *n = row.as_map().find("NAME");
    return n && n->is_string() ? n->as_string() : std::string();
  };
  struct Keyed {
    int64_t first, second;
    std::string name;
    Value row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (Value &r : rows) keyed.push_back({element(r, 0), element(r, 1), name(r), std::move(r)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return a.name < b.name;
  });
  int64_t number = 0;
  for (size_t i = 0; i < keyed.size(); ++i) {
    if (i == 0 || keyed[i].first != keyed[i - 1].first) number = 0;
    ValueMap &m = keyed[i].row.as_map();
    if (!m.contains("DISPLAY_ORDER")) throw shared::KeyError("DISPLAY_ORDER");
    m.set("DISPLAY_ORDER", order_pair(keyed[i].first, ++number));
    rows[i] = std::move(keyed[i].row);
  }
  return rows;
}

Value format_category(FunctionCategoryEnum category) {
  ValueList out{Value(title_case(shared::category_name(category)))};
  auto sub = shared::subcategory_name(category);
  if (sub && !sub->empty()) out.push_back(Value(title_case(*sub)));
  return Value(std::move(out));
}

std::optional<std::string> clean_operator(const std::optional<std::string> &operator_template) {
  if (!operator_template || operator_template->empty()) return std::nullopt;
  static const std::regex markers(R"(\{\{\s*|\s*\}\})");
  std::string text = std::regex_replace(*operator_template, markers, "");
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (b == e) return std::nullopt;
  return text.substr(b, e - b);
}

int64_t count_examples(const dm::FunctionConfig &config) {
  return count_items(config.examples) + count_documented(config.doc);
}
int64_t count_examples(const dm::OperatorConfig &config) {
  return count_items(config.examples) + count_documented(config.doc);
}

// ---- example walk ----

void collect_examples(const std::string &name, FunctionCategoryEnum category, const dm::FunctionConfig &config,
                      const ExampleVisitor &visit) {
  collect_examples_of(name, category, config, visit);
}
void collect_examples(const std::string &name, FunctionCategoryEnum category, const dm::OperatorConfig &config,
                      const ExampleVisitor &visit) {
  collect_examples_of(name, category, config, visit);
}

void walk_catalogue_examples(const ExampleVisitor &visit) {
  const auto &registry = dm::get_global_function_registry();
  for (const auto &[name, config] : registry.get_all_functions())
    if (dm::is_function_public(*config)) collect_examples(name, config->category, *config, visit);
  for (const auto &[key, op] : registry.operators())
    if (op->doc) collect_examples(operator_display_name(key, *op), op->category, *op, visit);
}

// ---- builders ----

ValueList generate_dict_for_show_functions() {
  const auto &registry = dm::get_global_function_registry();
  ValueList rows;
  for (const auto &[name, config] : registry.get_all_functions())
    if (dm::is_function_public(*config)) rows.push_back(function_row(name, *config));
  for (const auto &[key, op] : registry.operators())
    if (op->doc) rows.push_back(operator_row(key, *op));
  sequentialize_display_order(rows);
  return rows;
}

int64_t signature_uniqid(const Value &row) {
  const std::string text = shared::to_json(row, shared::JsonStyle::Standard);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | digest[i];
  return static_cast<int64_t>(v);
}

std::string render_signature_string(const std::string &name, const dm::DocSignature &sig) {
  static const char *kTemplate =
      "{{ name }}({% for p in params %}{{ p.name }}: {{ p.type }}{% if p.optional and p.default %} = {{ p.default "
      "}}{% elif p.optional %} [optional]{% endif %}{% if not loop.last %}, {% endif %}{% endfor %}){% if "
      "return_type %} -> {{ return_type.type }}{% endif %}";
  ValueList params;
  for (const auto &p : sig.parameters) {
    ValueMap pm;
    pm.set("name", Value(p.name));
    pm.set("type", Value(p.type));
    pm.set("optional", Value(p.optional));
    pm.set("default", text_or_null(p.default_value));
    params.push_back(Value(std::move(pm)));
  }
  Value ret;
  if (sig.return_type) {
    ValueMap rm;
    rm.set("type", Value(sig.return_type->type));
    rm.set("description", Value(sig.return_type->description));
    ret = Value(std::move(rm));
  }
  ValueMap values;
  values.set("name", Value(name));
  values.set("params", Value(std::move(params)));
  values.set("return_type", ret);
  return shared::TemplateCompiled(kTemplate).render(values);
}

ValueList build_signature_rows(const std::string &display_name, FunctionCategoryEnum default_category,
                               const std::vector<dm::DocSignature> &doc_signatures,
                               const std::optional<std::string> &default_description, int64_t default_display_order,
                               const std::optional<std::string> &default_notes,
                               const std::optional<std::string> &operator_template) {
  ValueList rows;
  for (const auto &sig : doc_signatures) {
    if (sig.parameters.empty() && !sig.return_type) continue;
    const FunctionCategoryEnum category = sig.category.value_or(default_category);
    ValueMap row;
    row.reserve(14);
    row.set("NAME", Value(display_name));
    row.set("CATEGORY", format_category(category));
    row.set("DISPLAY_ORDER", order_pair(category_rank(category), sig.display_order.value_or(default_display_order)));
    row.set("LABEL", text_or_null(sig.label));
    row.set("DESCRIPTION",
            sig.description && !sig.description->empty() ? Value(*sig.description) : text_or_null(default_description));
    row.set("SIGNATURE", Value(render_signature_string(display_name, sig)));
    if (sig.parameters.empty()) {
      row.set("PARAMETER_NAMES", Value());
      row.set("PARAMETER_TYPES", Value());
    } else {
      ValueList names, types;
      for (const auto &p : sig.parameters) {
        names.push_back(Value(p.name));
        types.push_back(Value(p.type));
      }
      row.set("PARAMETER_NAMES", Value(std::move(names)));
      row.set("PARAMETER_TYPES", Value(std::move(types)));
    }
    row.set("RETURN_TYPE", sig.return_type ? Value(sig.return_type->type) : Value());
    row.set("RETURN_DESCRIPTION", sig.return_type ? Value(sig.return_type->description) : Value());
    row.set("GENERICS", generics_map(sig.generics_types));
    row.set("NOTES", sig.sig_notes && !sig.sig_notes->empty() ? Value(*sig.sig_notes) : text_or_null(default_notes));
    row.set("OPERATOR", text_or_null(clean_operator(operator_template)));
    rows.push_back(with_uniqid(std::move(row)));
  }
  return rows;
}

ValueList fallback_signatures_from_config(const std::string &function_name, const dm::FunctionConfig &config) {
  ValueList rows;
  const auto &doc = config.doc;
  for (const auto &key : config.signatures) {
    if (key.empty()) continue;
    std::vector<std::string> names;
    for (auto t : key) names.push_back(std::string(shared::enum_name(t)));
    const std::string return_type = names.back();
    names.pop_back();
    std::string signature = function_name + "(";
    for (size_t i = 0; i < names.size(); ++i) signature += (i ? ", " : "") + names[i];
    signature += ") -> " + return_type;
    ValueMap row;
    row.reserve(14);
    row.set("NAME", Value(function_name));
    row.set("CATEGORY", format_category(config.category));
    row.set("DISPLAY_ORDER", order_pair(category_rank(config.category), doc ? doc->display_order : 0));
    row.set("LABEL", Value());
    row.set("DESCRIPTION", doc ? text_or_null(doc->description) : Value());
    row.set("SIGNATURE", Value(signature));
    row.set("PARAMETER_NAMES", config.positions.empty() ? Value() : text_list(config.positions));
    row.set("PARAMETER_TYPES", text_list(names));
    row.set("RETURN_TYPE", Value(return_type));
    row.set("RETURN_DESCRIPTION", Value());
    row.set("GENERICS", Value());
    row.set("NOTES", Value());
    row.set("OPERATOR", text_or_null(clean_operator(config.operator_form)));
    rows.push_back(with_uniqid(std::move(row)));
  }
  return rows;
}

ValueList generate_dict_for_show_function_signatures() {
  const auto &registry = dm::get_global_function_registry();
  ValueList rows;
  auto append = [&rows](ValueList more) {
    for (auto &r : more) rows.push_back(std::move(r));
  };
  for (const auto &[name, config] : registry.get_all_functions()) {
    if (!dm::is_function_public(*config)) continue;
    const auto &doc = config->doc;
    if (!doc || doc->signatures.empty()) {
      ValueList declared = fallback_signatures_from_config(name, *config);
      if (declared.empty()) logger().warning("No signatures found for function " + name);
      append(std::move(declared));
      continue;
    }
    ValueList documented = build_signature_rows(name, config->category, doc->signatures, doc->description,
                                                doc->display_order, doc->notes, config->operator_form);
    if (documented.empty()) logger().warning("No renderable signatures found for function " + name);
    append(std::move(documented));
  }
  for (const auto &[key, op] : registry.operators()) {
    if (!op->doc || op->doc->signatures.empty()) continue;
    append(build_signature_rows(operator_display_name(key, *op), op->category, op->doc->signatures,
                                op->doc->description, op->doc->display_order, op->doc->notes, std::nullopt));
  }
  sequentialize_display_order(rows);
  return rows;
}

ValueList generate_dict_for_show_function_tests() {
  ValueList rows;
  walk_catalogue_examples([&rows](const CatalogueExample &item) {
    const dm::Example &e = *item.example;
    ValueMap row;
    row.reserve(9);
    row.set("NAME", Value(item.name));
    row.set("CATEGORY", format_category(item.category));
    row.set("DISPLAY_ORDER", order_pair(item.display_order[0], item.display_order[1]));
    row.set("CALL", Value(e.call));
    row.set("EXPECTED_CORVEX", Value(e.cvx));
    row.set("EXPECTED_OUTPUT", Value(e.out.text));
    row.set("EXPECTED_TYPE", e.out.type ? Value(std::string(shared::enum_name(*e.out.type))) : Value());
    row.set("NOTE", Value(e.note));
    if (e.restrictions.empty()) {
      row.set("RESTRICTIONS", Value());
    } else {
      std::vector<std::string> names;
      for (auto r : e.restrictions) names.push_back(std::string(shared::enum_name(r)));
      std::sort(names.begin(), names.end());
      row.set("RESTRICTIONS", text_list(names));
    }
    rows.push_back(Value(std::move(row)));
  });
  sequentialize_display_order(rows);
  return rows;
}

void set_docs_order_resolver(DocsOrderResolver resolver) { docs_resolver() = std::move(resolver); }

ValueList generate_dict_for_show_docs() {
  const DocsOrderResolver resolve = docs_resolver() ? docs_resolver() : DocsOrderResolver(
      [](const std::string &name, const std::vector<int64_t> &order) {
        return registry::docs::resolve_display_order_for_all_functions(name, order);
      });
  ValueList rows;
  for (const auto &[id, entry] : registry::docs::get_docs_dict()) {
    std::vector<int64_t> order = entry->display_order;
    if (order.empty()) order = resolve(entry->name, {});
    ValueList order_list;
    for (int64_t n : order) order_list.push_back(Value(n));
    ValueMap row;
    row.reserve(5);
    row.set("ID", Value(id));
    row.set("NAME", Value(entry->name));
    row.set("CATEGORY", entry->category.empty() ? Value() : Value(entry->category));
    row.set("CONTENT", Value(entry->content));
    row.set("DISPLAY_ORDER", Value(std::move(order_list)));
    rows.push_back(Value(std::move(row)));
  }
  return rows;
}

// ---- schemas ----

const DataSchema &show_functions_schema() {
  static const DataSchema schema = {
      {"NAME", "VARCHAR"},          {"CATEGORY", "VARCHAR[]"},       {"SUBCATEGORY", "VARCHAR"},
      {"DISPLAY_ORDER", "BIGINT[]"}, {"DESCRIPTION", "VARCHAR"},     {"ALIASES", "VARCHAR[]"},
      {"OPERATOR", "VARCHAR"},      {"HAS_OPERATOR_FORM", "BOOLEAN"}, {"PARAMETERS", "VARCHAR[]"},
      {"RESTRICTIONS", "VARCHAR[]"}, {"INFERENCE_MODE", "VARCHAR"},  {"EVALUATION_MODE", "VARCHAR[]"},
      {"TAGS", "VARCHAR[]"},        {"SIGNATURES_COUNT", "BIGINT"},  {"EXAMPLES_COUNT", "BIGINT"},
      {"LINKED_FUNCTIONS", "VARCHAR[]"}, {"NOTES", "VARCHAR"},       {"SEE_ALSO", "VARCHAR[]"},
  };
  return schema;
}

const DataSchema &show_function_signatures_schema() {
  static const DataSchema schema = {
      {"NAME", "VARCHAR"},           {"CATEGORY", "VARCHAR[]"},        {"DISPLAY_ORDER", "BIGINT[]"},
      {"LABEL", "VARCHAR"},          {"DESCRIPTION", "VARCHAR"},       {"SIGNATURE", "VARCHAR"},
      {"PARAMETER_NAMES", "VARCHAR[]"}, {"PARAMETER_TYPES", "VARCHAR[]"}, {"RETURN_TYPE", "VARCHAR"},
      {"RETURN_DESCRIPTION", "VARCHAR"}, {"GENERICS", "JSON"},          {"NOTES", "VARCHAR"},
      {"OPERATOR", "VARCHAR"},       {"UNIQID", "BIGINT"},
  };
  return schema;
}

const DataSchema &show_function_tests_schema() {
  static const DataSchema schema = {
      {"NAME", "VARCHAR"},          {"CATEGORY", "VARCHAR[]"},    {"DISPLAY_ORDER", "BIGINT[]"},
      {"CALL", "VARCHAR"},          {"EXPECTED_CORVEX", "VARCHAR"}, {"EXPECTED_OUTPUT", "VARCHAR"},
      {"EXPECTED_TYPE", "VARCHAR"}, {"NOTE", "VARCHAR"},          {"RESTRICTIONS", "VARCHAR[]"},
  };
  return schema;
}

const DataSchema &show_docs_schema() {
  static const DataSchema schema = {
      {"ID", "VARCHAR"},      {"NAME", "VARCHAR"},           {"CATEGORY", "VARCHAR"},
      {"CONTENT", "VARCHAR"}, {"DISPLAY_ORDER", "BIGINT[]"},
  };
  return schema;
}

// ---- cached ----

namespace {

Value cached(const char *name, ValueList (*build)()) {
  return shared::TtlCache::instance().call(name, shared::CallArgs{}, kCatalogueTtlSeconds,
                                           [build] { return Value(build()); });
}

}  // namespace

Value cached_show_functions() { return cached("generate_dict_for_show_functions", &generate_dict_for_show_functions); }
Value cached_show_function_signatures() {
  return cached("generate_dict_for_show_function_signatures", &generate_dict_for_show_function_signatures);
}
Value cached_show_function_tests() {
  return cached("generate_dict_for_show_function_tests", &generate_dict_for_show_function_tests);
}
Value cached_show_docs() { return cached("generate_dict_for_show_docs", &generate_dict_for_show_docs); }

}  // namespace tarnwick::actions
