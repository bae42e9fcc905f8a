// Hub operations of the feature-graph rewrites.
#include "components/translator/rewrites/register.h"

#include "components/translator/rewrites/rewrite_eval_const.h"
#include "components/translator/rewrites/rewrite_external_table.h"
#include "components/translator/rewrites/rewrite_features_agg_full_table.h"
#include "components/translator/rewrites/rewrite_features_agg_transform.h"
#include "components/translator/rewrites/rewrite_features_array_merge_join.h"
#include "components/translator/rewrites/rewrite_features_extend.h"
#include "components/translator/rewrites/rewrite_features_tables.h"
#include "components/translator/rewrites/rewrite_features_transform_u.h"
#include "components/translator/rewrites/rewrite_function_external.h"
#include "components/translator/rewrites/rewrite_misc.h"
#include "components/translator/rewrites/rewrite_related.h"
#include "components/translator/rewrites/rewrite_transform_method.h"
#include "datamodel/expr_and_features/lent_walks.h"
#include "shared/enum_base.h"
#include "shared/exceptions.h"

namespace tarnwick::translator::rewrites {

namespace {

using datamodel::LocalFeatures;
using shared::CallArgs;
using shared::Value;

using Rewrite = void (*)(LocalFeatures &);
using datamodel::LentWalk;

// Runs `rewrite` on `set`, once per lent map: a statement's set that reads
// the map its request's base lent (see lent_walks.h) and that an earlier
// run of the same rewrite, in the same language, left reading it, gives
// nothing more to do. Each of these rewrites either writes the set (an
// entry set or a record taken through writable()) or reads only its
// features and language to find that nothing is to be done.
template <class Run>
void once_per_lent_map(LocalFeatures &set, LentWalk walk, Run &&rewrite, uint64_t argument = 0) {
  // The language is read before the rewrite runs, so the key describes the set as the rewrite
  // found it.
  const std::optional<shared::LanguageEnum> language = set.get_language();
  // Packs language and argument into one number, with 0 for a set without a language. Language
  // value 2 and argument 0 give (2 + 1) * 64 = 192. Keys stay distinct only while argument is
  // below 64.
  const uint64_t key = (language ? static_cast<uint64_t>(*language) + 1 : 0) * 64 + argument;
  if (datamodel::lent_walk_known(set, walk, key)) return;
  // Taken before the rewrite, because a rewrite that writes to the set may end its reading of the
  // lent map. The two counts serve the same comparison for changes made beside that map.
  const bool lent = set.reads_lent_storage();
  const size_t intermediary = set.intermediary_nodes.size(), isolated = set.isolated_features.size();
  rewrite();
  // Only a run that left the set on the lent map, with both counts unchanged, is noted. After any
  // other outcome the next call runs the rewrite again, as its work belongs to this set alone.
  if (lent && set.reads_lent_storage() && set.intermediary_nodes.size() == intermediary &&
      set.isolated_features.size() == isolated)
    datamodel::note_lent_walk(set, walk, key);
}

// For rewrites that must run at every call. The handler keeps its own copy of the function pointer
// and returns a null Value, since the result is the changed set.
void register_plain(const char *operation, Rewrite rewrite) {
  datamodel::register_local_features_operation(operation, [rewrite](LocalFeatures &set, const CallArgs &) -> Value {
    rewrite(set);
    return Value();
  });
}

// As register_plain, but a call may be skipped when the same walk is already known for the lent
// map. It suits only rewrites whose outcome depends on nothing beyond the features and the
// language.
void register_once_per_lent_map(const char *operation, Rewrite rewrite, LentWalk walk) {
  datamodel::register_local_features_operation(operation, [rewrite, walk](LocalFeatures &set, const CallArgs &) -> Value {
    once_per_lent_map(set, walk, [&] { rewrite(set); });
    return Value();
  });
}

// A missing or null argument means false. Other kinds are refused instead of being read as true or
// false, so the integer 1 raises a TypeError.
bool strict_mode_argument(const Value *v) {
  if (!v || v->is_null()) return false;
  if (!v->is_bool()) throw shared::TypeError("strict_mode must be True or False");
  return v->as_bool();
}

// The query attributes of a call: a QueryAttributes object, or nullptr when
// none was given.
const datamodel::QueryAttributes *query_attributes_argument(const Value *v) {
  if (!v || v->is_null()) return nullptr;
  auto q = v->object_as<datamodel::QueryAttributes>();
  if (!q) throw shared::TypeError("query_attributes must be a QueryAttributes");
  // The pointer is borrowed: the local handle ends here, so the object lives only as long as the
  // call's argument holds it. Callers must not store it.
  return q.get();
}

// Unlike the two optional arguments above, the language is required: a missing value and one that
// is not string-like both end in the TypeError.
shared::LanguageEnum language_argument(const Value *v) {
  if (v) {
    if (const std::string *text = v->string_like()) return shared::enum_from_value<shared::LanguageEnum>(*text);
  }
  throw shared::TypeError("language must be a LanguageEnum");
}

}  // namespace

// The operation names are the keys by which the hub finds the rewrites. The order here is the
// order of registration, not the order in which the rewrites run on a query.
void register_feature_rewrites_component() {
  register_plain("rewrite_transform_method", &rewrite_transform_method);
  // Registered plain because its result depends on the set's constants as well, and the key of a
  // noted walk does not hold those: a formula skipped in one run may be resolvable in the next.
  register_plain("rewrite_eval_const", &rewrite_eval_const);
  register_once_per_lent_map("rewrite_element_at_key_or_keys", &rewrite_element_at_key_or_keys,
                             LentWalk::kRewriteElementAtKey);
  register_plain("rewrite_bind_value", &rewrite_bind_value);
  register_once_per_lent_map("rewrite_external_table", &rewrite_external_table, LentWalk::kRewriteExternalTable);
  register_once_per_lent_map("rewrite_bind_columns", &rewrite_bind_columns, LentWalk::kRewriteBindColumns);
  register_once_per_lent_map("rewrite_function_external", &rewrite_function_external,
                             LentWalk::kRewriteFunctionExternal);
  register_once_per_lent_map("rewrite_related", &rewrite_related, LentWalk::kRewriteRelated);
  register_once_per_lent_map("rewrite_features_agg_full_table", &rewrite_features_agg_full_table,
                             LentWalk::kRewriteAggFullTable);
  // Returns the nodes the rewrite gives back, in their order. A skipped run would have no nodes to
  // return, so this one does not go through once_per_lent_map.
  datamodel::register_local_features_operation(
      "rewrite_features_agg_transform", [](LocalFeatures &set, const CallArgs &args) -> Value {
        shared::ValueList nodes;
        for (auto &n : rewrite_features_agg_transform(set, query_attributes_argument(args.get("query_attributes", 0))))
          nodes.push_back(Value(std::move(n)));
        return Value(std::move(nodes));
      });
  register_once_per_lent_map("rewrite_features_extend", &rewrite_features_extend, LentWalk::kRewriteExtend);
  register_once_per_lent_map("rewrite_features_transform_u", &rewrite_features_transform_u,
                             LentWalk::kRewriteTransformU);
  register_once_per_lent_map("rewrite_features_array_merge_join", &rewrite_features_array_merge_join,
                             LentWalk::kRewriteArrayMergeJoin);
  datamodel::register_local_features_operation(
      "rewrite_features_tables", [](LocalFeatures &set, const CallArgs &args) -> Value {
        // Checked before the walk is looked up, so a bad argument raises its error even when the
        // rewrite would be skipped.
        const shared::LanguageEnum language = language_argument(args.get("language", 0));
        // The target language joins the key, as the same set can be asked for in several
        // languages. One is added so that no language shares argument 0, the default for rewrites
        // without one. Set language 2 and target 3 give 3 * 64 + 4 = 196.
        once_per_lent_map(
            set, LentWalk::kRewriteFeatureTables, [&] { rewrite_features_tables(set, language); },
            static_cast<uint64_t>(language) + 1);
        return Value();
      });
  // The strict_mode flag is not part of any walk key, so this operation runs in full at every
  // call.
  datamodel::register_local_features_operation(
      "rewrite_bound_feature_definitions", [](LocalFeatures &set, const CallArgs &args) -> Value {
        rewrite_bound_feature_definitions(set, strict_mode_argument(args.get("strict_mode", 0)));
        return Value();
      });
}

}  // namespace tarnwick::translator::rewrites
