// External SQL and view split.
#include "components/translator/rewrites/rewrite_function_external.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "components/registry/features.h"
#include "components/translator/query/renderer.h"
#include "components/translator/rewrites/error_codes.h"
#include "components/translator/rewrites/utils.h"
#include "datamodel/misc/models.h"
#include "datamodel/translator/sql_utils.h"
#include "shared/exceptions.h"
#include "shared/list_helpers.h"
#include "shared/pyrepr.h"
#include "shared/unicode_tables.h"
#include "template/template_compiled.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::Expression::Empty;
using datamodel::FeaturePtr;
using datamodel::LocalFeatures;
using datamodel::TypePtr;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

struct ExternalFunctions {
  const char *external;
  const char *query;
  const char *extract;
};
constexpr ExternalFunctions kExternalFunctions[] = {
    {"EXTERNAL_SQL", "EXTERNAL_SQL_QUERY", "EXTERNAL_SQL_EXTRACT"},
    {"EXTERNAL_VIEW", "EXTERNAL_VIEW_QUERY", "EXTERNAL_VIEW_EXTRACT"},
};

// Asked of every feature of the set: the length is compared first.
const ExternalFunctions *functions_of(std::string_view function) {
  for (const auto &row : kExternalFunctions)
    if (function == std::string_view(row.external)) return &row;
  return nullptr;
}

[[noreturn]] void raise_located(const char *code, const std::string &message, const std::string &name,
                                const LocalFeatures &set) {
  throw shared::UserException(code, message, datamodel::locations_value(datamodel::feature_name_to_location(name, set)),
                              Value(ValueMap{{"feature_name", Value(name)}}));
}

// The field names that the EXTRACT features of the set read, per base
// name, lower-cased, in the set's order. Splitting an external feature
// changes no EXTRACT feature, so one walk serves the whole rewrite.
using FieldsByBase = std::unordered_map<std::string, std::vector<std::string>>;

FieldsByBase fields_by_base(const LocalFeatures &set) {
  FieldsByBase out;
  for (const auto &[extract_name, feature] : all_items_where(set, function_is("EXTRACT"))) {
    if (!feature || feature->function != "EXTRACT") continue;
    const ExprPtr base = own_param(extract_name, *feature, "base");
    if (!base || !base->truthy()) continue;
    const std::string base_name = base->get_value_feature_name();
    const ExprPtr fields = own_param(extract_name, *feature, "fields");
    if (!fields || !fields->truthy()) continue;
    std::vector<std::string> &read = out[base_name];
    if (fields->is_array()) {
      for (const ExprPtr &item : fields->get_inner_exprs(&set)) read.push_back(shared::unicode::lower(item->get_value_str()));
    } else {
      read.push_back(shared::unicode::lower(fields->get_value_str()));
    }
  }
  return out;
}

// The set's entries while the rewrite moves features around. Removing a
// name from the set's ordered map shifts and re-indexes every entry after
// it, so removing one name per external feature would cost the size of the
// set each time; here a removal leaves a gap, and the set is rebuilt once,
// in the order that removing and appending one by one gives.
class PendingEntries {
 public:
  explicit PendingEntries(const LocalFeatures &set)
      : entries_(set.items().begin(), set.items().end()), alive_(entries_.size(), true) {
    index_.reserve(entries_.size());
    for (size_t k = 0; k < entries_.size(); ++k) index_.emplace(entries_[k].first, k);
  }
  const FeaturePtr *find(const std::string &name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  void pop(const std::string &name) {
    auto it = index_.find(name);
    if (it == index_.end()) return;
    alive_[it->second] = false;
    index_.erase(it);
  }
  // Replaces in place, or appends.
  void set(const std::string &name, FeaturePtr feature) {
    auto it = index_.find(name);
    if (it != index_.end()) {
      entries_[it->second].second = std::move(feature);
      return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(feature));
    alive_.push_back(true);
  }
  void apply_to(LocalFeatures &set) {
    datamodel::FeatureDict rebuilt;
    for (size_t k = 0; k < entries_.size(); ++k)
      if (alive_[k]) rebuilt.set(entries_[k].first, std::move(entries_[k].second));
    set.features = std::move(rebuilt);
  }

 private:
  std::vector<datamodel::FeatureDict::Entry> entries_;
  std::vector<bool> alive_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace

const std::string &external_query_wrapper_template() {
  static const std::string kText =
      "\n                SELECT {{ 'AS STRUCT ' if language == LanguageEnum.BIGQUERY else '' }}*, {{ 'STRUCT' if "
      "language == LanguageEnum.BIGQUERY else 'ROW' }}({% for field in fields %}{{ field }}{% if not loop.last "
      "%},{% endif %}{% endfor %}) AS final_row FROM ({{ query }})\n            ";
  return kText;
}

namespace {

// The query half holds SQL texts as they are written into the SQL: the
// value of the text literal that the user (or the EXTERNAL_COLUMNS rewrite)
// wrote, not its stored form.
ExprPtr sql_text_of(const ExprPtr &literal) {
  if (!literal || !literal->is_literal() || !literal->get_value().is_string()) return literal;
  return datamodel::Expression::LiteralVarchar(datamodel::text_literal_value(literal->get_value_str()));
}

void split_external_features(LocalFeatures &local_features, std::optional<FieldsByBase> &readers,
                             std::optional<PendingEntries> &pending) {
  for (const auto &[name, feature] : all_items_where(local_features, [](const datamodel::Feature &f) {
         return functions_of(f.function) != nullptr;
       })) {
    const ExternalFunctions *functions = feature ? functions_of(feature->function) : nullptr;
    if (!functions) continue;
    const ExprPtr query = own_param(name, *feature, "query");
    const ExprPtr on_condition = own_param(name, *feature, "on_condition");
    const TypePtr declared = own_param(name, *feature, "type")->get_value_type();
    if (!declared || !declared->is_row())
      raise_located(codes::kExternalInvalidType,
                    "The type returned by EXTERNAL functions must be ROW, not " +
                        (declared ? declared->serialize(shared::LanguageEnum::CORVEX) : std::string("None")) + ".",
                    name, local_features);
    const std::string query_name = shared::unicode::upper(name + "_query");
    const std::string extract_name = shared::unicode::upper(name + "_extract");

    const bool is_final =
        std::find(local_features.final_nodes.begin(), local_features.final_nodes.end(), name) != local_features.final_nodes.end();
    std::vector<std::string> selected;
    if (is_final) {
      for (const auto &field : declared->get_row_inner_type()) selected.push_back(shared::unicode::lower(field->name));
    } else {
      if (!readers) readers = fields_by_base(local_features);
      auto it = readers->find(name);
      if (it != readers->end()) selected = shared::deduplicate_preserve_order(it->second);
    }

    std::vector<std::string> declared_names;
    std::vector<TypePtr> declared_types;
    for (const auto &field : declared->get_row_inner_type()) {
      declared_names.push_back(shared::unicode::lower(field->name));
      declared_types.push_back(field->field_type);
    }
    std::vector<datamodel::RowFieldPtr> row_fields;
    for (const std::string &field : selected) {
      // The last declaration of a name wins, as a map of the fields keeps it.
      auto it = std::find(declared_names.rbegin(), declared_names.rend(), field);
      if (it == declared_names.rend())
        raise_located(codes::kFieldNotFound,
                      "Field " + field + " not found in type_param. Please choose among " +
                          shared::py_repr_dict_keys(shared::deduplicate_preserve_order(declared_names)),
                      name, local_features);
      row_fields.push_back(datamodel::row_field(field, declared_types[declared_names.rend() - it - 1]));
    }

    ValueMap properties;
    if (const Value *impure = feature->properties.is_map() ? feature->properties.as_map().find("is_impure") : nullptr)
      properties.set("is_impure", *impure);

    FeaturePtr extract = datamodel::create_feature_or_raise(ValueMap{
        {"name", Value(extract_name)},
        {"function", Value(functions->extract)},
        {"params", Value(ValueMap{
                       {"source", Value(datamodel::Expression::Identifier(query_name))},
                       {"column", Value(datamodel::Expression::LiteralVarchar("final_row"))},
                       {"type", Value(datamodel::Expression::LiteralType(datamodel::row_of(row_fields)))},
                   })},
        {"properties", Value(properties)},
    });

    const std::optional<shared::LanguageEnum> language = local_features.get_language();
    const shared::LanguageEnum quoting = language.value_or(shared::LanguageEnum::SQL);
    ValueList field_texts;
    for (const std::string &field : selected) field_texts.push_back(Value(sql_name(field, quoting)));
    const std::string sql = shared::TemplateCompiled(external_query_wrapper_template())
                                .render({{"fields", Value(std::move(field_texts))},
                                         {"query", Value(datamodel::text_literal_value(query->get_value_str()))},
                                         {"language", language ? shared::enum_value(*language) : Value()},
                                         {"LanguageEnum", query::language_enum_object()}});
    const ExprPtr *source_table = feature->params.find("source_table");
    FeaturePtr query_feature = datamodel::create_feature_or_raise(ValueMap{
        {"name", Value(query_name)},
        {"function", Value(functions->query)},
        {"params", Value(ValueMap{
                       {"query", Value(datamodel::Expression::LiteralVarchar(sql))},
                       {"on_condition", Value(sql_text_of(on_condition))},
                       {"source_table", Value(source_table && *source_table ? *source_table : Empty())},
                   })},
        {"properties", Value(std::move(properties))},
    });

    // The generated name must not silently replace another feature; one
    // left by an earlier split of the same kind is not a clash.
    // Exact look-ups, local then registry: the generated name is not a
    // user's spelling, so no case-folded match is asked for.
    if (!pending) pending.emplace(local_features);
    const FeaturePtr *local_holder = pending->find(query_name);
    FeaturePtr holder = local_holder ? *local_holder : nullptr;
    if (!local_holder) holder = registry::get_feature_from_registry(query_name);
    if (holder && holder->function != functions->query)
      raise_located(codes::kExternalQueryNameTaken,
                    "Feature " + query_name + " already exists; it is the name of the query generated for external feature " +
                        name + ". Please rename one of them.",
                    name, local_features);

    pending->pop(name);
    pending->set(query_name, query_feature);
    extract->name = name;
    pending->set(name, extract);
  }
}

}  // namespace

void rewrite_function_external(LocalFeatures &local_features) {
  std::optional<FieldsByBase> readers;
  std::optional<PendingEntries> pending;
  // What was changed before an error stays changed.
  try {
    split_external_features(local_features, readers, pending);
  } catch (...) {
    if (pending) pending->apply_to(local_features);
    throw;
  }
  if (pending) pending->apply_to(local_features);
}

}  // namespace tarnwick::translator::rewrites
