// Test doubles of two statement-action slots, each installed through the
// scoped override only while the build registers nothing for it:
// use_global_properties (the USE fold's namespace list) and
// get_formatted_query (the clause lists and the clause record of each
// SELECT, handed to format_corvex). A registered action always wins.
#include "components/orchestrator/services.h"
#include "components/translator/format/format_query.h"
#include "components/translator/format/strict_fix.h"
#include "shared/pyrepr.h"

namespace tarnwick::format::roundtrip {
using shared::Value;
namespace {
std::string str_of(const Value &v) { return shared::py_str(v); }
std::string resolve_name(const Value &ids, const Value &id) {
  // An id missing from the map is taken to be the name already.
  if (const Value *n = ids.as_map().find(str_of(id))) return str_of(*n);
  return str_of(id);
}
datamodel::ExprPtr resolve_expr(const Value &ids, const Value &id) {
  // A mapped id yields the stored expression object itself, not a copy; an unmapped one becomes an
  // identifier spelled like the id.
  if (const Value *e = ids.as_map().find(str_of(id))) return e->object_as<datamodel::Expr>();
  return datamodel::Expression::Identifier(str_of(id));
}
bool unnamed(const std::string &n) {
  for (const char *p : {"UNNAMED_FEATURE_", "UNNAMED_FIELD_", "UNNAMED_", "ANONYMOUS_"})
    if (n.starts_with(p)) return true;
  return false;
}
}  // namespace

void install_format_action_double() {
  // Never deleted, so the override stays in force until the process ends. The pointer also marks
  // the work as done: a second call returns at once.
  static orchestrator::ServicesOverride *o = nullptr;
  const orchestrator::EngineServices &real = orchestrator::services();
  if (o || (real.get_formatted_query.bound() && real.use_global_properties.bound())) return;
  o = new orchestrator::ServicesOverride();
  // Each slot is tested on its own, so when just one is unbound, only that one gets a double.
  if (!real.use_global_properties.bound()) (*o)->use_global_properties.bind([](const parser::AntlrActions &a) {
    Value props = Value::map();
    for (const auto &act : a.where_type(shared::CorvexActionType::USE_GLOBAL_PROPERTIES)) {
      Value p = act.get("properties", Value::map());
      // Later USE actions overwrite earlier ones, so the last namespace list wins; with none, the
      // result is an empty map.
      if (const Value *n = p.as_map().find("namespace_used_multiple")) props.as_map().set("namespace_used_multiple", *n);
    }
    return props;
  });
  if (!real.get_formatted_query.bound()) (*o)->get_formatted_query.bind([](const parser::AntlrActions &actions, const orchestrator::FeatureDetailsPtr &d,
                                     int64_t width, bool escaped, const std::vector<std::string> &,
                                     bool fix) -> std::optional<std::string> {
    // No value is returned for several statements, or for a text without a SELECT.
    if (actions.is_multistatement()) return std::nullopt;
    auto selects = actions.where_type(shared::CorvexActionType::SELECT_FEATURES);
    if (selects.size() == 0) return std::nullopt;
    auto &lf = *d->local_features;
    // Must come before the clause lists are built, since they are read from the same features. The
    // features belong to the caller's details, so the changes remain there after the call.
    if (fix) apply_strict_fixes(lf);
    std::vector<std::pair<int64_t, std::string>> c, w, f;
    for (const auto &[name, feat] : lf.items()) {
      bool un = unnamed(name), bind = is_bind_function(feat->function);
      // A feature without a declaration order sorts behind those whose order is below 999999.
      int64_t order = feat->declaration_order.value_or(999999);
      // A feature recorded without a clause is printed only if it is an unnamed bind call, which
      // then goes to WITH.
      if (!feat->query_clause) { if (un && bind) w.push_back({order, name}); continue; }
      // CONST takes its features whether named or not. WITH and FOR drop unnamed ones unless they
      // are bind calls, and an unnamed bind call found in SELECT is moved to WITH.
      switch (*feat->query_clause) {
        case shared::QueryClauseEnum::CONST: c.push_back({order, name}); break;
        case shared::QueryClauseEnum::WITH: if (bind || !un) w.push_back({order, name}); break;
        case shared::QueryClauseEnum::FOR: if (bind || !un) f.push_back({order, name}); break;
        case shared::QueryClauseEnum::SELECT: if (bind && un) w.push_back({order, name}); break;
        default: break;
      }
    }
    // Pairs compare by order first and then by name, so (2, b), (1, z), (2, a) gives z, a, b. The
    // vector is taken by value, so the caller's list stays unsorted.
    auto names = [](auto v) { std::sort(v.begin(), v.end()); std::vector<std::string> o; for (auto &p : v) o.push_back(p.second); return o; };
    std::vector<std::string> cl = names(c), wl = names(w), fl = names(f);
    // The third list goes in empty and its result is not read, so the FOR list comes back at index
    // 3, not 2.
    if (fix) { auto r = fix_bind_positions(cl, wl, {}, fl, lf); cl = std::get<0>(r); wl = std::get<1>(r); fl = std::get<3>(r); }
    // Read again from the actions, because the properties map built by the other double is not a
    // parameter of this one. The last USE action wins here too.
    Value use_ns = Value::list();
    for (const auto &act : actions.where_type(shared::CorvexActionType::USE_GLOBAL_PROPERTIES)) {
      Value p = act.get("properties", Value::map());
      if (const Value *n = p.as_map().find("namespace_used_multiple")) use_ns = *n;
    }
    std::vector<std::string> texts;
    for (const auto &act : selects) {
      std::vector<std::string> sel;
      for (const Value &id : act.get("features", Value::list()).as_list()) sel.push_back(resolve_name(d->ids_to_feature_names, id));
      // One SELECT with an empty list gives up the whole answer, including the texts already
      // printed for earlier ones.
      if (sel.empty()) return std::nullopt;
      Value props = act.get("properties", Value::map());
      Value qs = props.as_map().find("query_properties_qs") ? *props.as_map().find("query_properties_qs") : Value::map();
      Value qnw = props.as_map().find("query_properties_qnw") ? *props.as_map().find("query_properties_qnw") : Value::map();
      datamodel::QueryAttributes qa;
      qa.select = datamodel::feature_names_to_expr(sel);
      if (const Value *wh = qs.as_map().find("where")) qa.where = datamodel::Expression::Identifier(resolve_name(d->ids_to_feature_names, *wh));
      auto feat_t = std::make_shared<datamodel::ArrayType>(std::make_shared<datamodel::ScalarType>("FEATURE"));
      auto kw_t = std::make_shared<datamodel::ArrayType>(std::make_shared<datamodel::ScalarType>("KEYWORD"));
      // Sort keys are features and are looked up by name, while directions and null placement
      // below are keyword expressions and come from the expression map. An absent or empty list
      // becomes the Empty expression in all three.
      if (const Value *ob = qnw.as_map().find("order_by"); ob && !ob->as_list().empty()) {
        std::vector<datamodel::ExprPtr> items;
        for (const Value &id : ob->as_list()) items.push_back(datamodel::Expression::Identifier(resolve_name(d->ids_to_feature_names, id)));
        qa.order_by = std::make_shared<datamodel::ArrayExpr>(items, feat_t);
      } else qa.order_by = datamodel::Expression::Empty();
      for (auto [key, field] : {std::pair{"order_by_asc_desc", &qa.order_by_asc_desc}, std::pair{"order_by_nulls", &qa.order_by_nulls}}) {
        if (const Value *l = qnw.as_map().find(key); l && !l->as_list().empty()) {
          std::vector<datamodel::ExprPtr> items;
          for (const Value &id : l->as_list()) items.push_back(resolve_expr(d->ids_to_exprs, id));
          *field = std::make_shared<datamodel::ArrayExpr>(items, kw_t);
        } else *field = datamodel::Expression::Empty();
      }
      // Limit and offset are set only when recorded, and otherwise keep the default of the
      // attributes record.
      if (const Value *l = qnw.as_map().find("limit")) qa.limit = resolve_expr(d->ids_to_exprs, *l);
      if (const Value *l = qnw.as_map().find("offset")) qa.offset = resolve_expr(d->ids_to_exprs, *l);
      FormatCorvexOptions o;
      o.const_features = cl; o.with_features = wl; o.for_features = fl; o.select_features = sel;
      o.width = width;
      // A flag that is absent or not a boolean counts as false.
      auto b = [&](const char *k) { const Value *v = qs.as_map().find(k); return v && v->is_bool() && v->as_bool(); };
      o.has_trace = b("trace"); o.has_for_cross = b("for_cross");
      o.comment_tokens = actions.comment_tokens;
      std::vector<std::string> tables; for (const Value &t : qs.as_map().find("tables") ? qs.as_map().find("tables")->as_list() : shared::ValueList{}) tables.push_back(str_of(t));
      o.from_tables = tables;
      // A null alias is kept as an empty optional instead of being skipped, so later aliases do
      // not shift to an earlier position.
      std::vector<std::optional<std::string>> al; for (const Value &t : qs.as_map().find("aliases") ? qs.as_map().find("aliases")->as_list() : shared::ValueList{}) al.push_back(t.is_null() ? std::nullopt : std::optional<std::string>(str_of(t)));
      o.from_aliases = al;
      o.use_namespaces = use_ns;
      std::string text = format_corvex(qa, lf, o);
      // Each newline or tab becomes a backslash and a letter, so a, newline, b grows from three
      // characters to four. Other characters, backslashes included, pass unchanged.
      if (escaped) { std::string e; for (char ch : text) { if (ch == '\n') e += "\\n"; else if (ch == '\t') e += "\\t"; else e += ch; } text = e; }
      texts.push_back(text);
    }
    std::string out;
    // The newline goes between statements only, so a single SELECT is returned exactly as printed.
    for (size_t i = 0; i < texts.size(); ++i) out += (i ? "\n" : "") + texts[i];
    return out;
  });
}
}  // namespace tarnwick::format::roundtrip
