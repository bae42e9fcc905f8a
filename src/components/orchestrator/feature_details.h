// The record that feature extraction hands the dispatcher: the feature
// dictionaries of the statements, the lookups from node ids to names and
// expressions, and the local features built from them. The dispatcher
// replaces `local_features` when a host hook asks it to; every other field
// is read-only for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/expr_and_features/local_features.h"
#include "shared/value.h"

namespace tarnwick::orchestrator {

class GetFeatureDetailsFromAntlrActionsOutput : public shared::HostObject {
 public:
  shared::Value antlr_features = shared::Value::list();  // list of feature dictionaries
  shared::Value ids_to_feature_names = shared::Value::map();
  shared::Value ids_to_exprs = shared::Value::map();
  datamodel::LocalFeaturesPtr local_features = std::make_shared<datamodel::LocalFeatures>();
  // What the selection of a SELECT reads of each dictionary that extraction
  // left unmade, by its place in antlr_features (a dictionary without one,
  // or made since, is read itself).
  // A text that most values lack, one pointer wide: a record stands for
  // every value, list items included, and few of them carry a text.
  class OptionalText {
   public:
    OptionalText() = default;
    OptionalText(const OptionalText &other) : text_(other.text_ ? new std::string(*other.text_) : nullptr) {}
    OptionalText(OptionalText &&) noexcept = default;
    OptionalText &operator=(const OptionalText &other) {
      if (this != &other) text_.reset(other.text_ ? new std::string(*other.text_) : nullptr);
      return *this;
    }
    OptionalText &operator=(OptionalText &&) noexcept = default;
    OptionalText &operator=(std::string text) {
      text_ = std::make_unique<std::string>(std::move(text));
      return *this;
    }
    explicit operator bool() const { return text_ != nullptr; }
    const std::string &operator*() const { return *text_; }
    const std::string *operator->() const { return text_.get(); }

   private:
    std::unique_ptr<std::string> text_;
  };
  struct Selection {
    bool known = false;
    OptionalText selected_name;  // "to_select" set: its "feature_absolute_name", when a text
    OptionalText query_literal;  // OTHER_LITERAL of type QueryLiteral: its text "value"
  };
  static_assert(sizeof(Selection) <= 3 * sizeof(void *), "one record per value: keep it small");
  std::vector<Selection> selection;
  // The bindings that a SELECT of these features would cross, counted by
  // the dispatcher when the base set takes the parsed records as they are
  // (whose later changes the count must not see); else counted when read.
  std::optional<int64_t> bindings_for_cross;

  std::string type_name() const override { return "GetFeatureDetailsFromAntlrActionsOutput"; }
  std::optional<shared::Value> get_attr(std::string_view name) const override;
  std::vector<std::string> attribute_names() const override;
  // The fields as a dictionary, in declaration order (what JSON shows).
  shared::Value to_dict() const;
};

using FeatureDetailsPtr = std::shared_ptr<GetFeatureDetailsFromAntlrActionsOutput>;

// The BIND_VALUES/BIND_COLUMNS/BIND_SQL/BIND_SQL_OR features among the set's
// features and the unnamed dependencies they reach (the features
// all_items() lists), counted without making that list.
int64_t count_bindings_for_cross(const datamodel::LocalFeatures &set);

}  // namespace tarnwick::orchestrator
