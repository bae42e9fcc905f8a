// Collection of the defined feature values of a request.
#include "components/translator/antlr/collect.h"

#include <unordered_set>

#include "components/actions/utils.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"

namespace tarnwick::translator::antlr {

namespace {

using shared::CorvexActionType;

const ValueMap &map_arg(const Value &v, const char *what) {
  if (!v.is_map()) throw shared::TypeError(std::string(what) + " must be a dict, not " + shared::host_class_name(v));
  return v.as_map();
}

std::vector<parser::AntlrAction> of_type(const std::vector<parser::AntlrAction> &actions, CorvexActionType type) {
  return actions::select_antlr_actions(actions, ValueMap{{"action_type", shared::enum_value(type)}});
}

// Membership as the host's `in` over a list: strings by a hash set, other
// values by equality.
class SelectedNames {
 public:
  void add(const Value &v) {
    if (const std::string *s = v.string_like()) texts_.insert(*s);
    else others_.push_back(v);
  }
  bool contains(const Value *v) const {
    if (!v) return false;
    if (const std::string *s = v->string_like()) return texts_.contains(*s);
    for (const Value &o : others_)
      if (o == *v) return true;
    return false;
  }

 private:
  std::unordered_set<std::string> texts_;
  ValueList others_;
};

}  // namespace

bool _property_is_null(const Value &property_value) {
  if (property_value.is_null()) return true;
  if (!property_value.is_list()) return false;
  const ValueList &items = property_value.as_list();
  return items.size() == 2 && items[0].is_null() && items[1].is_null();
}

ValueMap _get_applicable_properties(const Value &used_local_properties, const Value &used_global_properties) {
  const ValueMap &local = map_arg(used_local_properties, "used_local_properties");
  const ValueMap &global = map_arg(used_global_properties, "used_global_properties");
  ValueMap out;
  for (std::string_view name : kApplicableProperties) {
    const Value *own = local.find(name);
    if (own && !_property_is_null(*own)) {
      out.set(std::string(name), *own);
      continue;
    }
    const Value *fallback = global.find(name);
    if (fallback && !_property_is_null(*fallback)) out.set(std::string(name), *fallback);
  }
  return out;
}

ValueList get_antlr_features_from_antlr_actions(const std::vector<parser::AntlrAction> &antlr_actions,
                                                const Value &used_global_properties) {
  map_arg(used_global_properties, "used_global_properties");
  SelectedNames selected;
  for (CorvexActionType type : {CorvexActionType::SELECT_FEATURES, CorvexActionType::SHOW_CREATE_FEATURES})
    for (const parser::AntlrAction &action : of_type(antlr_actions, type)) {
      Value features = action.get("features", Value::list());
      if (!features.is_list())
        throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
      for (const Value &name : features.as_list()) selected.add(name);
    }

  std::vector<parser::AntlrAction> defining = of_type(antlr_actions, CorvexActionType::CREATE_FEATURE);
  for (auto &action : of_type(antlr_actions, CorvexActionType::CREATE_FEATURES)) defining.push_back(action);

  ValueList result;
  for (const parser::AntlrAction &action : defining) {
    const bool single = action.get("action_type") == shared::enum_value(CorvexActionType::CREATE_FEATURE);
    Value properties = action.get("properties", Value::map());
    Value query_num = action.get("query_num");
    Value features = action.get("features", Value::list());
    if (!features.is_list())
      throw shared::TypeError("'" + shared::host_class_name(features) + "' object is not iterable");
    // The merge is the same for every value of the statement: made once and
    // shared by them all (it is only read after this, never changed in
    // place), so a statement of many values holds it once.
    const Value applicable(_get_applicable_properties(properties, used_global_properties));
    result.reserve(result.size() + features.as_list().size());
    for (const Value &entry : features.as_list()) {
      const ValueMap &own = map_arg(entry, "feature value");
      ValueMap value;
      if (own.deferred_source()) {
        // An item of a long literal list: its entries are made once, in
        // the copy; the statement's own list keeps the item unmade.
        value = own;
        value.reserve(value.size() + 4);
      } else {
        value.reserve(own.size() + 4);  // and the absolute name stamped later
        value = own;                    // keeps the room reserved
      }
      value.set("properties", applicable);
      value.set("query_num", query_num);
      bool to_select = single || selected.contains(value.find("feature_used")) ||
                       selected.contains(value.find("feature_name"));
      value.set("to_select", Value(to_select));
      result.push_back(Value(std::move(value)));
    }
  }
  return result;
}

}  // namespace tarnwick::translator::antlr
