// Namespace records, the checks and queries of a statement's namespaces,
// and the two factories that build the records from parsed values.
#include "components/translator/namespaces.h"

#include "components/translator/error_codes.h"
#include "shared/exceptions.h"
#include "shared/log_serialize.h"
#include "shared/pyrepr.h"

namespace tarnwick::translator {

namespace {

using shared::host_class_name;
using shared::py_repr;

// Stands in for the missing result in get_unnamed_namespace, so that both arms of its conditional
// are const Value lvalues.
const Value kNull;

const ValueList &list_of(const Value &v, const char *field) {
  if (!v.is_list())
    throw shared::TypeError(std::string(field) + " must be a list, not " + host_class_name(v));
  return v.as_list();
}

// The text of a namespace about to be tested or joined, with the host's
// complaint when it is none.
const std::string &namespace_text(const Value &ns, const char *operation) {
  if (const std::string *s = ns.string_like()) return *s;
  throw shared::TypeError("'" + host_class_name(ns) + "' object has no attribute '" + operation + "'");
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

}  // namespace

// The pair holds references into the entry's own list, so the entry must outlive them. Callers
// here therefore keep the merged list in a local variable for as long as they use the items.
std::pair<const Value &, const Value &> unpack_namespace_entry(const Value &entry) {
  if (!entry.is_list())
    throw shared::TypeError("cannot unpack non-iterable " + host_class_name(entry) + " object");
  const ValueList &items = entry.as_list();
  // The two size errors are worded differently on purpose: three items give "too many values to
  // unpack (expected 2)", while one item gives "expected 2, got 1".
  if (items.size() > 2) throw shared::ValueError("too many values to unpack (expected 2)");
  if (items.size() < 2)
    throw shared::ValueError("not enough values to unpack (expected 2, got " + std::to_string(items.size()) + ")");
  return {items[0], items[1]};
}

const std::string &spec_name(const FeatureSpec &spec) {
  if (const std::string *s = spec.name.string_like()) return *s;
  throw shared::TypeError("feature name must be str, not " + host_class_name(spec.name));
}

std::string FeatureSpec::repr() const {
  return "FeatureSpec(name=" + py_repr(name) + ", is_returned=" + py_repr(is_returned) +
         ", statement_id=" + py_repr(statement_id) + ", multistatement_id=" + py_repr(multistatement_id) +
         ", is_with_feature=" + py_repr(is_with_feature) + ")";
}

std::string NamespaceContext::repr() const {
  return "NamespaceContext(ns_use=" + py_repr(ns_use) + ", ns_create_in=" + py_repr(ns_create_in) +
         ", ns_from=" + py_repr(ns_from) + ")";
}

// The order decides which entry later wins. USE [TW.A, null], CREATE IN "TW.B" and FROM [TW.C, _c]
// give the entries (TW.A, null), (TW.B, null), (TW.C, _c).
Value NamespaceContext::get_all_namespaces() const {
  ValueList all = list_of(ns_use, "ns_use");
  // The CREATE IN namespace enters with a null alias, so it counts as unnamed. Together with an
  // unaliased USE or FROM entry it makes validate_single_unnamed refuse the statement.
  if (ns_create_in.truthy()) all.push_back(Value(ValueList{ns_create_in, Value()}));
  if (!ns_from.is_list())
    throw shared::TypeError("'" + host_class_name(ns_from) + "' object is not iterable");
  const ValueList &from = ns_from.as_list();
  all.insert(all.end(), from.begin(), from.end());
  return Value(std::move(all));
}

void NamespaceContext::validate_single_unnamed() const {
  Value all = get_all_namespaces();
  // These pointers lead into the entries held by `all`, which has to stay alive until the message
  // is built.
  std::vector<const Value *> unnamed;
  for (const Value &entry : all.as_list()) {
    auto [ns, alias] = unpack_namespace_entry(entry);
    if (alias.is_null()) unnamed.push_back(&ns);
  }
  // Returns before reading text, so a single unnamed namespace that is not a string passes here
  // and is refused by validate_namespace_names instead.
  if (unnamed.size() <= 1) return;
  std::string listed;
  for (size_t i = 0; i < unnamed.size(); ++i) {
    // The index in this error counts among the unnamed entries, not within the merged list.
    const std::string *s = unnamed[i]->string_like();
    if (!s)
      throw shared::TypeError("sequence item " + std::to_string(i) + ": expected str instance, " +
                              host_class_name(*unnamed[i]) + " found");
    if (i) listed += ", ";
    listed += *s;
  }
  throw shared::UserException(codes::MULTIPLE_UNNAMED_NAMESPACES, "Multiple unnamed namespaces not allowed: " + listed);
}

// Aliased entries are tested as well as unnamed ones. The test includes the dot and the case:
// "TW.DATA" passes, "TW" and "tw.data" do not.
void NamespaceContext::validate_namespace_names() const {
  Value all = get_all_namespaces();
  for (const Value &entry : all.as_list()) {
    auto [ns, alias] = unpack_namespace_entry(entry);
    const std::string &text = namespace_text(ns, "startswith");
    if (!starts_with(text, kRegistryPrefix))
      throw shared::UserException(codes::INVALID_NAMESPACE_NAME, "Namespace not starting with TW. so invalid: " + text);
  }
}

Value NamespaceContext::get_unnamed_namespace() const {
  // The whole list is unpacked, as the check before it did, so a malformed
  // entry after the unnamed one is still reported.
  Value all = get_all_namespaces();
  const Value *first = nullptr;
  for (const Value &entry : all.as_list()) {
    auto [ns, alias] = unpack_namespace_entry(entry);
    if (alias.is_null() && !first) first = &ns;
  }
  return first ? *first : kNull;
}

// Keys keep their leading underscore, because _resolve_alias looks up the text before the dot as
// written. The entry (TW.DATA, _d) is found by "_d", not by "d".
ValueMap NamespaceContext::get_alias_mapping() const {
  Value all = get_all_namespaces();
  ValueMap mapping;
  for (const Value &entry : all.as_list()) {
    auto [ns, alias] = unpack_namespace_entry(entry);
    if (alias.is_null()) continue;
    const std::string *text = alias.string_like();
    // Null aliases were skipped above, so this refuses non-null values that have no text, such as
    // a number.
    if (!text) throw shared::TypeError("alias must be str, not " + host_class_name(alias));
    if (text->empty()) continue;
    mapping.set(*text, ns);
  }
  return mapping;
}

// Nothing is checked here. A value of the wrong type surfaces later, when get_all_namespaces reads
// it.
NamespaceContext create_namespace_context_from_antlr(Value use_mappings, Value create_in_namespace,
                                                     Value from_mappings) {
  return NamespaceContext{std::move(use_mappings), std::move(create_in_namespace), std::move(from_mappings)};
}

std::vector<FeatureSpec> create_feature_specs_from_antlr(const Value &antlr_features) {
  if (!antlr_features.is_list())
    throw shared::TypeError("'" + host_class_name(antlr_features) + "' object is not iterable");
  std::vector<FeatureSpec> specs;
  specs.reserve(antlr_features.as_list().size());
  for (const Value &entry : antlr_features.as_list()) {
    if (!entry.is_map())
      throw shared::TypeError("'" + host_class_name(entry) + "' object has no attribute 'get'");
    const ValueMap &m = entry.as_map();
    // The default replaces an absent key only. A key present with a null value keeps the null, so
    // a null "name" is later refused by spec_name, while a missing one reads as "".
    auto field = [&](const char *key, Value absent) {
      const Value *v = m.find(key);
      return v ? *v : absent;
    };
    // The returned flag is read from "as_name". The with-feature flag is fixed to false here, so a
    // caller that needs it must set it on the spec afterwards.
    specs.push_back(FeatureSpec{field("name", Value("")), field("as_name", Value(false)),
                                field("statement_id", Value("")), field("multistatement_id", Value("")),
                                Value(false)});
  }
  return specs;
}

}  // namespace tarnwick::translator
