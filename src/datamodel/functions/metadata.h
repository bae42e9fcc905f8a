// Documentation records of built-in functions and operators: descriptions,
// display order, tags, documented call forms with their parameters, results,
// generic type variables and examples. Records are immutable values: they
// are built once by the declarations and then only read (hold them through
// shared pointers to const).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/functions/example.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

// Documentation tags; identified by name, their values carry no meaning.
enum class Tag { SKIP_SLT_GENERATION, SKIP_DOC_GENERATION, SKIP_HOMEPAGE };
std::string tag_name(Tag tag);
std::vector<Tag> all_tags();

enum class DocGenericTypeFamily { NUMERIC, COMPARABLE, ANY, CUSTOM };
std::string family_name(DocGenericTypeFamily family);   // "NUMERIC"
std::string family_value(DocGenericTypeFamily family);  // "numeric"
// The describing text of the three families that have one (not CUSTOM).
const std::vector<std::pair<DocGenericTypeFamily, std::string>> &family_descriptions();

struct DocParam {
  std::string name{};
  std::string type{};
  std::string description{};
  bool optional = false;
  std::optional<std::string> default_value{};
  bool operator==(const DocParam &) const = default;
};

struct DocReturn {
  std::string type{};
  std::string description{};
  bool operator==(const DocReturn &) const = default;
};

struct DocGenericType {
  std::string name{};
  DocGenericTypeFamily family{};
  std::vector<shared::DataTypeEnum> custom_types{};
  std::optional<std::string> description{};
  // The variable's own description when non-empty; else "Custom types: "
  // and the custom types joined by " | " for CUSTOM; else the family's text.
  std::string display() const;
  bool operator==(const DocGenericType &) const = default;
};

struct DocSignature {
  std::optional<std::string> label{};
  std::vector<DocParam> parameters{};
  std::optional<DocReturn> return_type{};
  std::vector<DocGenericType> generics_types{};
  std::optional<std::string> sig_notes{};
  std::optional<shared::FunctionCategoryEnum> category{};
  std::optional<std::string> description{};
  std::optional<int64_t> display_order{};
  std::optional<std::string> notes{};
  std::optional<std::vector<std::string>> see_also{};
  std::optional<std::vector<ExampleItem>> examples{};
  bool operator==(const DocSignature &) const = default;
};

struct FunctionDoc {
  std::optional<std::string> description;
  int64_t display_order = 0;
  std::set<Tag> tags;
  std::vector<DocSignature> signatures;
  std::optional<std::string> notes;
  std::vector<std::string> see_also;
  bool operator==(const FunctionDoc &) const = default;

  // Keyword arguments of create(); all optional.
  struct Args;
  static std::shared_ptr<const FunctionDoc> create();
  static std::shared_ptr<const FunctionDoc> create(Args args);
};

struct OperatorDoc {
  std::optional<std::string> description;
  int64_t display_order = 0;
  std::optional<std::string> railroad_diagram;
  std::vector<DocSignature> signatures;
  std::optional<std::string> notes;
  std::vector<std::string> see_also;
  bool operator==(const OperatorDoc &) const = default;

  struct Args;
  static std::shared_ptr<const OperatorDoc> create();
  static std::shared_ptr<const OperatorDoc> create(Args args);
};

struct FunctionDoc::Args {
  std::optional<std::string> description{};
  int64_t display_order = 0;
  std::set<Tag> tags{};
  std::vector<DocSignature> signatures{};
  std::optional<std::string> notes{};
  std::vector<std::string> see_also{};
};

struct OperatorDoc::Args {
  std::optional<std::string> description{};
  int64_t display_order = 0;
  std::optional<std::string> railroad_diagram{};
  std::vector<DocSignature> signatures{};
  std::optional<std::string> notes{};
  std::vector<std::string> see_also{};
};

using FunctionDocPtr = std::shared_ptr<const FunctionDoc>;
using OperatorDocPtr = std::shared_ptr<const OperatorDoc>;

// The documentation array type ("ARRAY<T>"), unrelated to the type model's.
struct DocArrayType {
  using Element = std::variant<shared::DataTypeEnum, std::string, std::shared_ptr<const DocArrayType>>;
  Element element;
  std::string str() const;
};
// Refuses a plain text element with TypeError.
DocArrayType array(const DocArrayType::Element &element);

struct FunctionArgument {
  std::string name{};
  std::string description{};
  bool optional = false;
  std::optional<std::string> default_value{};
  std::optional<std::string> type{};
  bool operator==(const FunctionArgument &) const = default;
};

// A FunctionArgument from 2 to 5 items (name, description, optional,
// default, type); ApplicationException codes::kArgumentTupleMustHave25Elements
// for another count, TypeError for items of the wrong kind.
FunctionArgument parse_argument(const shared::ValueList &arg_tuple);

}  // namespace tarnwick::datamodel
