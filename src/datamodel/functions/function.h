// Declarations of built-in functions and operator forms, as data. Each
// function is declared once: name, category, parameter positions with their
// evaluation modes, inference mode, signatures, documentation, examples,
// per-dialect SQL templates, formatting hook and aliases.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/error_codes.h"
#include "datamodel/functions/example.h"
#include "datamodel/functions/metadata.h"
#include "shared/enums.h"
#include "shared/value.h"

namespace tarnwick::datamodel {

// The template of one dialect: a text, nothing, or NOT_SUPPORTED (the
// dialect cannot express the function).
struct TemplateEntry {
  enum class Kind { Text, None, NotSupported };
  Kind kind = Kind::None;
  std::string text;
  static TemplateEntry Text(std::string t) { return {Kind::Text, std::move(t)}; }
  bool operator==(const TemplateEntry &) const = default;
};
// The marker stored for a dialect that cannot express a function.
inline const TemplateEntry NOT_SUPPORTED{TemplateEntry::Kind::NotSupported, ""};
inline const TemplateEntry NO_TEMPLATE{TemplateEntry::Kind::None, ""};

// Parameter types followed by the result type.
using Signature = std::vector<shared::DataTypeEnum>;

class FunctionConfig : public shared::HostObject {
 public:
  std::string name;
  shared::FunctionCategoryEnum category = shared::FunctionCategoryEnum::INTERNAL;
  std::vector<std::pair<shared::LanguageEnum, TemplateEntry>> templates;
  std::vector<std::string> positions;
  std::vector<shared::EvaluationModeEnum> evaluation_mode;
  // A declaration that names no mode is UNSPECIFIED ("no mode"): typing
  // treats it as PARTIAL (an inference rule may claim the function, and its
  // signatures serve the calls no rule types; STATIC would forbid the rule,
  // DYNAMIC the signatures), while SHOW FUNCTIONS can still tell it apart
  // from a declaration that asks for a custom rule.
  shared::InferenceModeEnum inference_mode = shared::InferenceModeEnum::UNSPECIFIED;
  std::vector<Signature> signatures;  // declaration order
  FunctionDocPtr doc;
  std::optional<std::vector<ExampleItem>> examples;
  bool has_operator_form = false;
  // How the pretty-printer prints the construct back: a FormatterRef
  // (formatter_ref.h) naming the formatter and its bound arguments, which
  // the pretty-printer resolves; null for a construct printed as a call.
  shared::Value formatting_function;
  std::optional<std::vector<shared::RestrictionEnum>> restrictions;
  std::optional<std::vector<std::string>> aliases;
  shared::FunctionSubcategoryEnum subcategory = shared::FunctionSubcategoryEnum::DEFAULT;
  // The operator form as text ("{{a}} + {{b}}"), or nullopt.
  std::optional<std::string> operator_form;
  // For user functions: the configuration text they were loaded from.
  std::optional<std::string> config_json;

  // The entry for `language` exactly as declared (NO_TEMPLATE when absent).
  const TemplateEntry &declared_template(shared::LanguageEnum language) const;
  bool has_template_key(shared::LanguageEnum language) const;

  std::string type_name() const override { return "FunctionConfig"; }
  std::string str() const override { return "FunctionConfig(name=" + name + ")"; }
  std::optional<shared::Value> get_attr(std::string_view attr) const override;
};

class OperatorConfig : public shared::HostObject {
 public:
  std::string name;  // ends in "_OP"
  std::optional<std::string> display_name;
  shared::FunctionCategoryEnum category = shared::FunctionCategoryEnum::INTERNAL;
  OperatorDocPtr doc;
  std::optional<std::vector<ExampleItem>> examples;
  std::optional<std::vector<std::string>> linked_functions;
  shared::FunctionSubcategoryEnum subcategory = shared::FunctionSubcategoryEnum::DEFAULT;

  std::string type_name() const override { return "OperatorConfig"; }
  std::string str() const override { return "OperatorConfig(name=" + name + ")"; }
  std::optional<shared::Value> get_attr(std::string_view attr) const override;
};

using FunctionConfigPtr = std::shared_ptr<const FunctionConfig>;
using OperatorConfigPtr = std::shared_ptr<const OperatorConfig>;

// The fields of a function declaration as an aggregate, so that declaration
// modules can write one designated initializer per function:
//   register_function({.name = "ADD", .category = ..., .templates = {...}, ...});
struct FunctionDeclaration {
  std::string name{};
  shared::FunctionCategoryEnum category = shared::FunctionCategoryEnum::INTERNAL;
  std::vector<std::pair<shared::LanguageEnum, TemplateEntry>> templates{};
  std::vector<std::string> positions{};
  std::vector<shared::EvaluationModeEnum> evaluation_mode{};
  std::optional<shared::InferenceModeEnum> inference_mode{};  // unset: UNSPECIFIED
  std::vector<Signature> signatures{};
  FunctionDocPtr doc{};
  std::optional<std::vector<ExampleItem>> examples{};
  bool has_operator_form = false;
  shared::Value formatting_function{};
  std::optional<std::vector<shared::RestrictionEnum>> restrictions{};
  std::optional<std::vector<std::string>> aliases{};
  std::optional<std::string> operator_form{};
};

struct OperatorDeclaration {
  std::string name{};
  std::optional<std::string> display_name{};
  shared::FunctionCategoryEnum category = shared::FunctionCategoryEnum::INTERNAL;
  OperatorDocPtr doc{};
  std::optional<std::vector<ExampleItem>> examples{};
  std::optional<std::vector<std::string>> linked_functions{};
};

std::shared_ptr<FunctionConfig> make_function_config(FunctionDeclaration declaration);
std::shared_ptr<OperatorConfig> make_operator_config(OperatorDeclaration declaration);

// Adds a declaration to the process-wide registry under its name and each
// alias. A name or alias already taken raises ApplicationException
// codes::kFunctionAlreadyRegistered. Called by the declaration modules while the
// function library loads (see library.h), never by static initialisers.
FunctionConfigPtr register_function(std::shared_ptr<FunctionConfig> config);
OperatorConfigPtr register_operator(std::shared_ptr<OperatorConfig> config);
FunctionConfigPtr register_function(FunctionDeclaration declaration);
OperatorConfigPtr register_operator(OperatorDeclaration declaration);

}  // namespace tarnwick::datamodel
