// Documentation records: builders, generic-variable texts, argument tuples.
#include "datamodel/functions/metadata.h"

#include "datamodel/error_codes.h"
#include "datamodel/misc/record.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

// Turns documentation enums into texts and builds the records that describe functions and
// operators. The create functions move their Args into shared const records, so a record is
// complete before anyone can read it. The array type prints itself as nested text, and
// parse_argument checks a loose list of values item by item before it becomes a typed argument.
std::string tag_name(Tag tag) {
  switch (tag) {
    case Tag::SKIP_SLT_GENERATION: return "SKIP_SLT_GENERATION";
    case Tag::SKIP_DOC_GENERATION: return "SKIP_DOC_GENERATION";
    case Tag::SKIP_HOMEPAGE: return "SKIP_HOMEPAGE";
  }
  return "";
}

// This list is kept by hand, so a new tag must be added here as well as in tag_name.
std::vector<Tag> all_tags() { return {Tag::SKIP_SLT_GENERATION, Tag::SKIP_DOC_GENERATION, Tag::SKIP_HOMEPAGE}; }

std::string family_name(DocGenericTypeFamily family) {
  switch (family) {
    case DocGenericTypeFamily::NUMERIC: return "NUMERIC";
    case DocGenericTypeFamily::COMPARABLE: return "COMPARABLE";
    case DocGenericTypeFamily::ANY: return "ANY";
    case DocGenericTypeFamily::CUSTOM: return "CUSTOM";
  }
  return "";
}

std::string family_value(DocGenericTypeFamily family) {
  std::string n = family_name(family);
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char &c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

const std::vector<std::pair<DocGenericTypeFamily, std::string>> &family_descriptions() {
  static const std::vector<std::pair<DocGenericTypeFamily, std::string>> kDescriptions = {
      {DocGenericTypeFamily::NUMERIC, "Any numeric type"},
      {DocGenericTypeFamily::COMPARABLE, "Any comparable type that supports ordering"},
      {DocGenericTypeFamily::ANY, "Any type"},
  };
  return kDescriptions;
}

std::string DocGenericType::display() const {
  // An empty description counts as none and falls through to the generated texts.
  if (description && !description->empty()) return *description;
  if (family == DocGenericTypeFamily::CUSTOM) {
    std::string out = "Custom types: ";
    for (size_t i = 0; i < custom_types.size(); ++i) {
      // The separator goes before every item but the first, so two types A and B give "Custom
      // types: A | B", and an empty list leaves just the prefix.
      if (i) out += " | ";
      out += shared::enum_name(custom_types[i]);
    }
    return out;
  }
  for (const auto &[f, text] : family_descriptions())
    if (f == family) return text;
  return "";
}

FunctionDocPtr FunctionDoc::create() { return create(Args{}); }
OperatorDocPtr OperatorDoc::create() { return create(Args{}); }

FunctionDocPtr FunctionDoc::create(Args args) {
  // The initializer is positional, so its items must stay in the member order of FunctionDoc. The
  // third slot is tags here, but railroad_diagram in OperatorDoc.
  return std::make_shared<const FunctionDoc>(FunctionDoc{std::move(args.description), args.display_order,
                                                         std::move(args.tags), std::move(args.signatures),
                                                         std::move(args.notes), std::move(args.see_also)});
}

OperatorDocPtr OperatorDoc::create(Args args) {
  return std::make_shared<const OperatorDoc>(OperatorDoc{std::move(args.description), args.display_order,
                                                         std::move(args.railroad_diagram), std::move(args.signatures),
                                                         std::move(args.notes), std::move(args.see_also)});
}

std::string DocArrayType::str() const {
  // Nesting is bounded by construction in code; walk the chain iteratively.
  std::string prefix, suffix;
  const DocArrayType *t = this;
  while (true) {
    // Each level adds one opening and one closing piece, so they always balance. An array of an
    // array of T goes round twice, reaching "ARRAY<ARRAY<" and ">>", and gives "ARRAY<ARRAY<T>>".
    prefix += "ARRAY<";
    suffix += ">";
    if (const auto *nested = std::get_if<std::shared_ptr<const DocArrayType>>(&t->element)) {
      // A null nested pointer ends the walk as "ARRAY<None>" instead of being followed.
      if (!*nested) return prefix + "None" + suffix;
      t = nested->get();
      continue;
    }
    if (const auto *member = std::get_if<shared::DataTypeEnum>(&t->element))
      return prefix + std::string(shared::enum_name(*member)) + suffix;
    return prefix + std::get<std::string>(t->element) + suffix;
  }
}

DocArrayType array(const DocArrayType::Element &element) {
  // The check applies only to arrays made through this function; DocArrayType is an aggregate and
  // can be filled directly with a text, which str() then prints as it is.
  if (const auto *text = std::get_if<std::string>(&element))
    throw shared::TypeError("Cannot create ArrayType with plain str element: " + shared::py_repr_str(*text));
  return DocArrayType{element};
}

FunctionArgument parse_argument(const shared::ValueList &arg_tuple) {
  size_t n = arg_tuple.size();
  if (n < 2 || n > 5)
    throw shared::ApplicationException(codes::kArgumentTupleMustHave25Elements,
                                       "Argument tuple must have 2-5 elements, got " + std::to_string(n));
  // This reads the item without a bounds check. Items 0 and 1 exist because of the count check
  // above, and opt_text tests the index before calling it.
  auto text = [&](size_t i, const char *field) -> std::string {
    if (!arg_tuple[i].is_string())
      throw shared::TypeError(std::string("'") + field + "' must be str, got " + value_type_name(arg_tuple[i]));
    return arg_tuple[i].as_string();
  };
  auto opt_text = [&](size_t i, const char *field) -> std::optional<std::string> {
    // A missing item and a null both mean "not given", whereas an empty text is kept as a value.
    if (i >= n || arg_tuple[i].is_null()) return std::nullopt;
    return text(i, field);
  };
  FunctionArgument out;
  out.name = text(0, "name");
  out.description = text(1, "description");
  if (n >= 3) {
    // This item has no null escape, so a caller who wants to pass a default must also pass a real
    // bool before it.
    if (!arg_tuple[2].is_bool())
      throw shared::TypeError("'optional' must be bool, got " + value_type_name(arg_tuple[2]));
    out.optional = arg_tuple[2].as_bool();
  }
  out.default_value = opt_text(3, "default");
  out.type = opt_text(4, "type");
  return out;
}

}  // namespace tarnwick::datamodel
