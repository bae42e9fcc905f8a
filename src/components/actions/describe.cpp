// DESCRIBE action.
#include "components/actions/describe.h"

#include <algorithm>

#include "components/actions/error_codes.h"
#include "components/parser/antlr/lorvask/calls/call_signatures.h"
#include "components/parser/antlr/lorvask/calls/secret_redaction.h"
#include "components/registry/features.h"
#include "datamodel/features/feature_dict.h"
#include "shared/exceptions.h"
#include "shared/json_writer.h"
#include "shared/output_data.h"
#include "shared/redaction.h"

namespace tarnwick::actions {

using shared::Value;

namespace {

using datamodel::ExprPtr;
using datamodel::FeatureDict;

enum class Mask { kWhole, kUserInfo };

// Replaces the literals of `expr` in place (it is already a private copy),
// following identifiers into the unnamed dependencies, which are copied
// before they change. An explicit stack: expressions nest to any depth.
void redact_expr(ExprPtr &root, Mask mask, FeatureDict &unnamed) {
  std::vector<ExprPtr *> stack{&root};
  std::vector<std::string> seen;
  while (!stack.empty()) {
    ExprPtr *slot = stack.back();
    stack.pop_back();
    ExprPtr &e = *slot;
    if (!e) continue;
    if (e->is_literal()) {
      const Value v = e->get_value();
      if (mask == Mask::kWhole) {
        if (!v.is_null()) e = datamodel::Expression::LiteralVarchar(shared::kRedactedSecret);
      } else if (v.is_string()) {
        e = datamodel::Expression::LiteralVarchar(shared::mask_connection_credentials(v.as_string()));
      }
    } else if (e->is_identifier()) {
      const std::string name = e->get_value_identifier();
      datamodel::FeaturePtr *dep = unnamed.find(name);
      if (!dep || !*dep || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      *dep = (*dep)->deep_copy();
      for (auto &[k, p] : (*dep)->params) stack.push_back(&p);
    } else if (auto arr = std::dynamic_pointer_cast<datamodel::ArrayExpr>(e)) {
      for (ExprPtr &item : arr->value) stack.push_back(&item);
    }
  }
}

}  // namespace

datamodel::FeaturePtr redact_feature_secrets(const datamodel::Feature &feature) {
  datamodel::FeaturePtr copy = feature.deep_copy();
  // The calls to check: the feature's own, then those of its unnamed
  // dependencies (a source written inline in another call).
  std::vector<datamodel::Feature *> calls{copy.get()};
  for (auto &[n, f] : copy->unnamed_dependencies)
    if (f) {
      f = f->deep_copy();
      calls.push_back(f.get());
    }
  for (datamodel::Feature *call : calls) {
    const parser::CallSignature *sig = parser::find_call_signature(call->function);
    if (!sig) continue;
    for (const parser::CallParam &p : sig->params) {
      if (!p.secret && !p.user_info) continue;
      ExprPtr *slot = call->params.find(p.name);
      if (!slot) continue;
      redact_expr(*slot, p.secret ? Mask::kWhole : Mask::kUserInfo, copy->unnamed_dependencies);
    }
  }
  return copy;
}

void describe(const orchestrator::StatementActionArgs &args) {
  if (!args.actions) return;  // let go after the selection: a request of SELECT statements alone
  std::vector<std::string> names;
  for (const parser::AntlrAction &d : args.actions->where_type(shared::CorvexActionType::DESCRIBE)) {
    const Value entities = d.get("entities");
    if (!entities.is_list()) continue;
    for (const Value &e : entities.as_list()) {
      if (!e.is_string()) throw shared::TypeError("DESCRIBE names must be texts");
      names.push_back(e.as_string());
    }
  }
  if (names.empty()) return;
  const Value record = shared::get_output_data();
  if (const Value *earlier = record.as_map().find("entities"); earlier && !earlier->is_null())
    throw shared::ApplicationException(codes::kEntitiesOverwritten, "Entities already defined");

  const datamodel::LocalFeatures &local_features = *args.feature_details->local_features;
  shared::ValueList dicts;
  dicts.reserve(names.size());
  for (const std::string &name : names) {
    datamodel::FeaturePtr feature = registry::get_feature(name, local_features);
    // The slots are masked where they stand; what was derived from them
    // (the source's configuration as JSON) by the texts they held.
    const Value plain(datamodel::feature_to_dict(*feature));
    const std::vector<std::string> secrets = parser::definition_credentials(
        feature->function, *plain.as_map().find("params"), *plain.as_map().find("unnamed_dependencies"));
    Value shown(datamodel::feature_to_dict(*redact_feature_secrets(*feature)));
    dicts.push_back(secrets.empty() ? shown : shared::mask_credentials_in_value(shown, secrets));
  }
  Value entities(std::move(dicts));
  const std::string json = shared::to_json(entities, shared::JsonStyle::Compact);
  shared::add_output_data("entities", entities);

  const Value columns = Value::list({Value::list({"OUTPUT", "VARCHAR"})});
  const Value rows = Value::list({Value::map({{"OUTPUT", json}})});
  shared::add_output_data("query_sql", Value(orchestrator::services().generate_query_sql_to_return_static_data(
                                           rows, columns, args.language)));
  shared::add_output_data("query_outputs", columns);
}

}  // namespace tarnwick::actions
