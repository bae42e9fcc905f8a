// EXTEND rewrite.
#include "components/translator/rewrites/rewrite_features_extend.h"

#include <unordered_map>

#include "components/registry/features.h"
#include "components/translator/rewrites/utils.h"
#include "components/translator/rewrites/error_codes.h"
#include "datamodel/misc/models.h"
#include "shared/alphanum_hash.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/list_helpers.h"
#include "shared/unicode_tables.h"

namespace tarnwick::translator::rewrites {

using datamodel::ExprPtr;
using datamodel::LocalFeatures;
using shared::Value;
using shared::ValueList;
using shared::ValueMap;
using Names = std::vector<std::string>;

// Turns EXTENDs into one shared computation per base plus one EXTRACT per EXTEND. EXTENDs are
// first grouped by the value of their base, and a snapshot of the set is taken before anything is
// written. For each group the members are read and checked, each is replaced by its EXTRACT, and
// the grouping feature is stored last. The two sides meet through names: the EXTRACT asks for the
// references that the grouping feature gives its added fields. The naming helper here supplies the
// EXTRACT's output names.
std::vector<std::string> _pretty_naming_for_fields(const Names &fields_base_names, const ValueList &fields_to_add,
                                                   const std::vector<ExprPtr> &features_to_add_exprs) {
  Names out = fields_base_names;
  const size_t n = std::min(fields_to_add.size(), features_to_add_exprs.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string *given = fields_to_add[i].string_like();
    std::optional<std::string> name;
    if (given && !given->empty()) name = *given;
    // Generated positions continue after the base fields: with two base fields, the first added
    // feature has position 2 and the second 3. A null expression contributes empty text.
    out.push_back(datamodel::create_field_name(name, static_cast<int64_t>(fields_base_names.size() + i),
                                               features_to_add_exprs[i] ? features_to_add_exprs[i]->str() : ""));
  }
  return out;
}

namespace {

// One EXTEND as read from the snapshot. `features` holds the text of each entry of
// `feature_exprs`, index by index; `as_fields` is read from its own parameter and may have another
// length.
struct Member {
  std::string name;
  ValueList as_fields;
  Names features;
  std::vector<ExprPtr> feature_exprs;
};

// The EXTENDs that share one base, in the order the set lists them.
struct Group {
  Value key;
  Names members;
};

std::string text_of(const Value &v) {
  const std::string *s = v.string_like();
  return s ? *s : "";
}

// A value that is not text becomes an empty string instead of being dropped, so the result keeps
// the length of the expression list and the binding length check counts every entry.
Names texts(const ExprPtr &expr, const LocalFeatures &lf) {
  Names out;
  for (const ExprPtr &e : expr->get_inner_exprs(&lf)) out.push_back(text_of(e->get_value()));
  return out;
}

// The fields come back by reference, so `held` passes the type they were read from to the caller,
// which must keep it while it uses them. An array of rows is unwrapped one level; a missing type
// or any other type raises.
const std::vector<datamodel::RowFieldPtr> &base_row_fields(const std::string &base, LocalFeatures &snapshot,
                                                          datamodel::TypePtr &held) {
  held = registry::get_feature_type(base, snapshot);
  if (held && held->is_row()) return held->get_row_inner_type();
  if (held && held->is_array_of_rows()) {
    held = held->get_array_inner_type();
    return held->get_row_inner_type();
  }
  throw shared::UserException(codes::kExtendWrongBase,
                              "Add fields can be used on row or array or rows types, not base_type=" +
                                  (held ? held->repr() : std::string("None")));
}

// The value of a `base`: a name, or a pair whose first element names the
// base. The elements of a pair written as an array are expressions; the key
// holds their values.
Value grouping_key(const Value &value) {
  if (!value.is_list()) return value;
  shared::ValueList out;
  for (const Value &item : value.as_list()) {
    // Items that are not expressions are kept as they are, so both ways of writing a pair can lead
    // to the same key.
    const auto e = item.object_as<datamodel::Expr>();
    out.push_back(e ? e->get_value() : item);
  }
  return Value(std::move(out));
}

datamodel::FeaturePtr make(const std::string &name, const char *function, ValueMap params) {
  return datamodel::create_feature_or_raise(
      ValueMap{{"name", Value(name)}, {"function", Value(function)}, {"params", Value(std::move(params))}});
}

}  // namespace

void rewrite_features_extend(LocalFeatures &local_features) {
  // Without an EXTEND the set is left exactly as it was.
  if (!any_item_where(local_features, function_is("EXTEND"))) return;

  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> group_of;
  const auto entries = local_features.items();
  for (const auto &[name, feature] : entries) {
    if (registry::get_feature_function(name, local_features) != "EXTEND") continue;
    const ExprPtr *base = feature->params.find("base");
    // An EXTEND with no `base` gets a null key, whose text is empty, so all such features fall
    // into one group.
    const Value key = grouping_key(base && *base ? (*base)->get_value() : Value());
    // A pair is identified by its JSON text and a plain name by the name itself, so base t and a
    // pair that starts with t form separate groups.
    const std::string id = key.is_list() ? shared::to_json(key, shared::JsonStyle::Standard) : text_of(key);
    // `groups.size()` is the index a new group is about to take; for a known id the stored index
    // is kept. With bases a, b, a the ids map to 0, 1, 0, and the third feature joins group 0.
    auto [it, fresh] = group_of.try_emplace(id, groups.size());
    if (fresh) groups.push_back(Group{key, {}});
    groups[it->second].members.push_back(name);
  }

  // Base types, EXTEND parameters and catalogs are read as the query wrote
  // them; everything else reads and writes the set itself.
  LocalFeatures snapshot(local_features.features);
  for (const Group &g : groups) {
    const std::string grouping_name = "EXTEND_" + shared::alphanum_hash_value(g.key);
    // Only the first element of a pair names the base; the whole key still goes into the hash
    // above, so pairs with the same first element get different grouping names.
    const std::string base_name =
        g.key.is_list() ? (g.key.as_list().empty() ? "" : text_of(g.key.as_list().front())) : text_of(g.key);
    datamodel::TypePtr held;
    std::vector<FieldDetail> base_fields;
    Names base_names;
    for (const auto &field : base_row_fields(base_name, snapshot, held)) {
      base_fields.push_back(_get_row_field_details(*field));
      base_names.push_back(field->name);
    }

    std::vector<Member> members;
    // Bindings are gathered across the whole group, because the grouping feature carries a single
    // pair of binding lists.
    ExtendBindings stated;
    for (const auto &name : g.members) {
      Member m{name, {}, {}, {}};
      for (const ExprPtr &e : registry::get_feature_param(name, "as_fields", snapshot)->get_inner_exprs(&snapshot))
        m.as_fields.push_back(e->get_value());
      m.feature_exprs = registry::get_feature_param(name, "features", snapshot)->get_inner_exprs(&snapshot);
      for (const ExprPtr &e : m.feature_exprs) m.features.push_back(text_of(e->get_value()));
      // Field names are put in upper case here, while the binding feature names below keep their
      // spelling.
      for (const auto &f : texts(registry::get_feature_param(name, "binding_fields", snapshot), snapshot))
        stated.fields.push_back(shared::unicode::upper(f));
      for (auto &f : texts(registry::get_feature_param(name, "binding_features", snapshot), snapshot))
        stated.features.push_back(std::move(f));
      // Either list being empty is enough to raise. This runs before any write for the group, but
      // groups handled earlier have already been written.
      if (m.feature_exprs.empty() || m.as_fields.empty())
        throw shared::UserException(
            codes::kExtendNothingToAdd, "EXTEND() in feature " + name + " must add at least one feature",
            datamodel::locations_value(datamodel::feature_name_to_location(name, local_features)),
            Value(ValueMap{{"feature_name", Value(name)}}));
      members.push_back(std::move(m));
    }
    // The lengths compared are the totals over the group's members.
    if (stated.fields.size() != stated.features.size())
      throw shared::UserException(codes::kExtendWrongBinding,
                                  "Binding fields and binding features must have the same length, not "
                                  "len(bound_fields)=" +
                                      std::to_string(stated.fields.size()) +
                                      " and len(bound_features)=" + std::to_string(stated.features.size()));

    for (const Member &m : members) {
      // `fields` and `positions` run in parallel, one empty position per field: three base fields
      // and two added features give five of each. Added fields are asked for by feature reference,
      // the same form the grouping feature uses for its `as_fields`; change one and the other must
      // follow.
      Names fields = base_names;
      for (const auto &f : m.features) fields.push_back(feature_to_feature_ref(f));
      std::vector<ExprPtr> positions;
      for (size_t i = 0; i < base_names.size() + m.features.size(); ++i) positions.push_back(datamodel::Expression::Empty());
      // The EXTRACT takes over the EXTEND's own name, so features that refer to it need no change.
      local_features.set(
          m.name,
          make(m.name, "EXTRACT",
               ValueMap{{"base", Value(datamodel::Expression::Identifier(grouping_name))},
                        {"positions", Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(std::move(positions))))},
                        {"fields", Value(datamodel::Expression::LiteralFieldList(fields))},
                        {"as_fields", Value(datamodel::Expression::LiteralFieldList(
                                          _pretty_naming_for_fields(base_names, m.as_fields, m.feature_exprs)))},
                        {"mode", Value(datamodel::Expression::LiteralVarchar("FUNCTION"))}}));
    }

    Names all_added;
    for (const Member &m : members) all_added.insert(all_added.end(), m.features.begin(), m.features.end());
    // Members may add the same feature, but the shared computation adds it once: x, y and y, z
    // become x, y, z.
    const Names features_to_add = shared::deduplicate_preserve_order(all_added);
    // `stated` is moved from here and must not be read afterwards.
    const ExtendBindings bindings = resolve_extend_bindings(base_fields, features_to_add, std::move(stated), local_features);

    Names refs;
    for (const auto &f : features_to_add) refs.push_back(feature_to_feature_ref(f));
    std::vector<ExprPtr> catalog;
    // The catalog lists the snapshot, not the set being changed, so the EXTRACTs written above do
    // not appear in it.
    for (const auto &[name, feature] : snapshot.items()) catalog.push_back(datamodel::Expression::LiteralFeature(feature));
    local_features.set(
        grouping_name,
        make(grouping_name, "EXTEND",
             ValueMap{{"base", Value(datamodel::Expression::Identifier(base_name))},
                      {"features", Value(datamodel::feature_names_to_expr(features_to_add))},
                      {"as_fields", Value(datamodel::Expression::LiteralFieldList(refs))},
                      {"binding_fields", Value(datamodel::Expression::LiteralFieldList(bindings.fields))},
                      {"binding_features", Value(datamodel::Expression::IdentifierList(bindings.features))},
                      {"catalog", Value(ExprPtr(std::make_shared<datamodel::ArrayExpr>(std::move(catalog))))}}));
  }
}

}  // namespace tarnwick::translator::rewrites
