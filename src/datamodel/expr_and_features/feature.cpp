// Feature records: field table, copies, construction from keyword fields.
#include "datamodel/expr_and_features/feature.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "datamodel/error_codes.h"
#include "datamodel/expr_and_features/record_blocks.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

namespace {

// The fields by name: no two fields share both their length and their first
// letter, so that pair picks the one candidate, which the name then must
// equal. Every definition read asks this of each of its keys.
class FieldTable {
 public:
  FieldTable() {
    for (const FieldSpec<Feature> &spec : Feature::field_specs()) {
      const std::string_view name = spec.name;
      const size_t slot = slot_of(name);
      if (slot == kNone || by_slot_[slot]) throw std::logic_error("feature fields need distinct length and initial");
      by_slot_[slot] = &spec;
    }
  }
  const FieldSpec<Feature> *find(std::string_view name) const {
    const size_t slot = slot_of(name);
    if (slot == kNone) return nullptr;
    const FieldSpec<Feature> *spec = by_slot_[slot];
    // The candidate has the name's length already (its slot says so).
    return spec && std::memcmp(spec->name.data(), name.data(), name.size()) == 0 ? spec : nullptr;
  }

 private:
  static constexpr size_t kLongest = 24, kLetters = 26, kNone = static_cast<size_t>(-1);
  static size_t slot_of(std::string_view name) {
    if (name.empty() || name.size() > kLongest || name[0] < 'a' || name[0] > 'z') return kNone;
    return (name.size() - 1) * kLetters + static_cast<size_t>(name[0] - 'a');
  }
  const FieldSpec<Feature> *by_slot_[kLongest * kLetters] = {};
};

const FieldSpec<Feature> *feature_field(std::string_view name) {
  static const FieldTable kTable;
  return kTable.find(name);
}

// The maps of a feature that start empty, in their block's order.
constexpr Value Feature::*kEmptyMaps[] = {&Feature::properties, &Feature::computed_properties, &Feature::meta,
                                          &Feature::stylistic_details};
constexpr size_t kMapCount = std::size(kEmptyMaps);

// The empty containers of a new feature, in one block: the restrictions
// and `N` of its maps.
template <size_t N>
struct EmptyContainers {
  ValueList restrictions;
  std::array<ValueMap, N> maps;
};

template <size_t N>
void give_empty_containers(Feature &f, const Feature::MapsGiven &given) {
  auto block = std::allocate_shared<EmptyContainers<N>>(RecordAllocator<EmptyContainers<N>>());
  size_t next = 0;
  for (size_t i = 0; i < kMapCount; ++i)
    if (!given[i]) f.*kEmptyMaps[i] = Value(Value::MapPtr(block, &block->maps[next++]));
  // The restrictions take the block's own hold.
  ValueList *restrictions = &block->restrictions;
  f.restrictions = Value(Value::ListPtr(std::move(block), restrictions));
}

// Gives `f` its empty restrictions and the empty maps not `given` (those
// its definition sets, which would replace them at once: a request of
// many statements would hold a block of unread maps per feature).
void give_empty_containers(Feature &f, const Feature::MapsGiven &given) {
  switch (std::count(std::begin(given), std::end(given), false)) {
    case 0: return give_empty_containers<0>(f, given);
    case 1: return give_empty_containers<1>(f, given);
    case 2: return give_empty_containers<2>(f, given);
    case 3: return give_empty_containers<3>(f, given);
    default: return give_empty_containers<4>(f, given);
  }
}

// A new feature record, its block (and its new containers' block, made by
// the constructor) from RecordAllocator.
template <class... Args>
FeaturePtr new_feature(Args &&...args) {
  return std::allocate_shared<Feature>(RecordAllocator<Feature>(), std::forward<Args>(args)...);
}

}  // namespace

Feature::Feature() : Feature(MapsGiven{}) {}

Feature::Feature(const MapsGiven &given) {
  static_assert(std::tuple_size_v<MapsGiven> == kMapCount);
  give_empty_containers(*this, given);
}

const std::vector<FieldSpec<Feature>> &Feature::field_specs() {
  static const std::vector<FieldSpec<Feature>> kFields = {
      TW_FIELD(Feature, name),
      TW_FIELD(Feature, function),
      TW_FIELD(Feature, params),
      TW_FIELD(Feature, feature_type),
      TW_FIELD(Feature, signature),
      TW_FIELD(Feature, restrictions),
      TW_FIELD(Feature, properties),
      TW_FIELD(Feature, computed_properties),
      TW_FIELD(Feature, meta),
      TW_FIELD(Feature, status),
      TW_FIELD(Feature, description),
      TW_FIELD(Feature, id),
      TW_FIELD(Feature, unnamed_dependencies),
      TW_FIELD(Feature, dependencies),
      TW_FIELD(Feature, formula),
      TW_FIELD(Feature, stylistic_form),
      TW_FIELD(Feature, chaining_operator),
      TW_FIELD(Feature, stylistic_details),
      TW_FIELD(Feature, query_clause),
      TW_FIELD(Feature, declaration_order),
  };
  return kFields;
}

ExprPtr Feature::param(std::string_view param_name) const {
  const ExprPtr *p = params.find(param_name);
  return p ? *p : nullptr;
}

FeaturePtr Feature::model_copy(const ValueMap &update) const {
  auto copy = new_feature(*this);
  copy->set_fields(update);
  return copy;
}

FeaturePtr Feature::deep_copy() const {
  auto copy = new_feature(*this);
  for (auto &[k, e] : copy->params)
    if (e && !unchanging_leaf(*e)) e = e->clone();
  // The type is shared: types are not changed once a feature holds one.
  // So are the restrictions, properties, computed properties, meta and
  // written form: a writer replaces them or makes them its own first
  // (own_map).
  for (auto &[k, f] : copy->unnamed_dependencies) f = f ? f->deep_copy() : nullptr;
  return copy;
}

FeaturePtr Feature::snapshot_copy() const {
  auto copy = new_feature(*this);
  for (auto &[k, e] : copy->params) e = e ? e->clone() : nullptr;
  for (Value Feature::*container : {&Feature::restrictions, &Feature::properties, &Feature::computed_properties,
                                    &Feature::meta, &Feature::stylistic_details})
    (*copy).*container = (this->*container).deep_copy();
  for (auto &[k, f] : copy->unnamed_dependencies) f = f ? f->snapshot_copy() : nullptr;
  return copy;
}

std::string Feature::str() const { return name; }

std::string Feature::repr() const {
  std::string out = "Feature(name=" + shared::py_repr_str(name) + ", function=" + shared::py_repr_str(function) + ", params={";
  bool first = true;
  for (const auto &[k, e] : params) {
    if (!first) out += ", ";
    first = false;
    out += shared::py_repr_str(k) + ": " + (e ? e->repr() : "None");
  }
  return out + "}, feature_type=" + (feature_type ? feature_type->str() : "None") + ")";
}

std::optional<Value> Feature::get_attr(std::string_view attr) const {
  if (auto v = field_value(attr)) return v;
  auto self = std::static_pointer_cast<const Feature>(shared_from_this());
  if (attr == "is_empty")
    return Value::callable("is_empty", [self](const shared::CallArgs &) { return Value(self->is_empty()); });
  if (attr == "model_dump")
    return Value::callable("model_dump", [self](const shared::CallArgs &) { return Value(self->model_dump()); });
  return std::nullopt;
}

namespace {

shared::UserException invalid_definition(const std::string &why) {
  return shared::UserException(codes::kFeatureDefinitionInvalid, "Invalid feature definition: " + why);
}

// `f` with its fields set by `set_fields`; a field of the wrong kind, or a
// parameter that is not an expression, is an invalid definition.
template <class SetFields>
FeaturePtr checked_fields(FeaturePtr f, SetFields set_fields) {
  try {
    set_fields(*f);
  } catch (const TypeError &e) {
    throw invalid_definition(e.what());
  } catch (const AttributeError &e) {
    throw invalid_definition(e.what());
  }
  for (const auto &[k, e] : f->params)
    if (!e)
      throw invalid_definition("parameter " + shared::py_repr_str(k) + " of " + shared::py_repr_str(f->name) +
                               " is not an expression");
  return f;
}

}  // namespace

FeaturePtr create_feature_or_raise(const ValueMap &fields) {
  const Value *name = fields.find("name");
  const Value *function = fields.find("function");
  if (!name || !name->is_string() || name->as_string().empty()) throw invalid_definition("a feature needs a name");
  if (!function || !function->is_string() || function->as_string().empty())
    throw invalid_definition("feature " + shared::py_repr_str(name->as_string()) + " needs a function");
  // Each key's field is found once; an unknown key fails before any field
  // is set, as set_fields does.
  std::vector<const FieldSpec<Feature> *> specs;
  specs.reserve(fields.size());
  for (const auto &[k, v] : fields) {
    const FieldSpec<Feature> *spec = feature_field(k);
    if (!spec) throw invalid_definition("'Feature' object has no field '" + k + "'");
    specs.push_back(spec);
  }
  FeaturePtr f = new_feature();
  return checked_fields(std::move(f), [&](Feature &feature) {
    size_t i = 0;
    for (const auto &[k, v] : fields) {
      const FieldSpec<Feature> *spec = specs[i++];
      // The name and the function were checked to be text above.
      if (k == "name") feature.name = v.as_string();
      else if (k == "function") feature.function = v.as_string();
      else spec->set(feature, v);
    }
  });
}

namespace {

// The feature of `definition`, its name, function, parameters and maps
// copied, or moved when `take`.
FeaturePtr create_from_definition(FeatureDefinition &definition, bool take) {
  if (definition.name.empty()) throw invalid_definition("a feature needs a name");
  if (definition.function.empty())
    throw invalid_definition("feature " + shared::py_repr_str(definition.name) + " needs a function");
  const FieldSpec<Feature> *specs[32];
  std::vector<const FieldSpec<Feature> *> many;
  const FieldSpec<Feature> **spec_of = specs;
  if (definition.fields.size() > std::size(specs)) {
    many.resize(definition.fields.size());
    spec_of = many.data();
  }
  // The fields' specs of the maps, by their order in kEmptyMaps.
  static const FieldSpec<Feature> *const kMapSpecs[kMapCount] = {
      feature_field("properties"), feature_field("computed_properties"), feature_field("meta"),
      feature_field("stylistic_details")};
  auto map_of = [](const FieldSpec<Feature> *spec) {
    return static_cast<size_t>(std::find(std::begin(kMapSpecs), std::end(kMapSpecs), spec) - std::begin(kMapSpecs));
  };
  Feature::MapsGiven given{};
  for (size_t i = 0; i < definition.fields.size(); ++i) {
    const std::string_view key = definition.fields[i].first;
    const FieldSpec<Feature> *spec = feature_field(key);
    if (!spec) throw invalid_definition("'Feature' object has no field '" + std::string(key) + "'");
    spec_of[i] = spec;
    if (const size_t m = map_of(spec); m < kMapCount) given[m] = true;
  }
  // The maps the fields set are not made empty first.
  FeaturePtr f = new_feature(given);
  if (take) {
    f->name = std::move(definition.name);
    f->function = std::move(definition.function);
    f->params = std::move(definition.params);
  } else {
    f->name = definition.name;
    f->function = definition.function;
    f->params = definition.params;
  }
  return checked_fields(std::move(f), [&](Feature &feature) {
    for (size_t i = 0; i < definition.fields.size(); ++i) {
      Value &value = definition.fields[i].second;
      // A map's setter takes the value as it is: it is set here, moved
      // when taken.
      if (const size_t m = map_of(spec_of[i]); m == kMapCount) spec_of[i]->set(feature, value);
      else if (take) feature.*kEmptyMaps[m] = std::move(value);
      else feature.*kEmptyMaps[m] = value;
    }
  });
}

}  // namespace

FeaturePtr create_feature_or_raise(const FeatureDefinition &definition) {
  // Read only: nothing is taken from it.
  return create_from_definition(const_cast<FeatureDefinition &>(definition), false);
}

FeaturePtr create_feature_or_raise(FeatureDefinition &&definition) { return create_from_definition(definition, true); }

shared::ValueMap &own_map(Value &container) {
  if (!container.is_map()) container = Value::map();
  else if (container.map_ptr().use_count() > 1) container = Value(ValueMap(container.as_map()));
  return container.as_map();
}

ExprPtr feature_names_to_expr(const std::vector<std::string> &names) { return Expression::IdentifierList(names); }

std::vector<std::string> expr_to_feature_names(const ExprPtr &expr) {
  std::vector<std::string> out;
  if (!expr) return out;
  for (const auto &e : expr->get_inner_exprs())
    if (e && !e->is_empty()) out.push_back(e->get_value_feature_name());
  return out;
}

}  // namespace tarnwick::datamodel
