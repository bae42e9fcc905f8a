// The documentation registry's record of one page or code sample, the
// four-key mapping in which the registry stores and hands out entries, and
// the rule that gives an entry the id SHOW DOCS finds it under.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::registry::docs {

using DisplayOrder = std::vector<int64_t>;

// A source file, path or data file that the registry cannot use. An
// std::invalid_argument, as the engine's ValueError is, so that hosts see a
// ValueError; kept free of the host-value headers so that the readers build
// on their own (the fuzz target).
class DocsSourceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr std::string_view kDocPageCategory = "DOC_PAGE";
inline constexpr std::string_view kCodeSampleCategory = "CODE_SAMPLE";

// The stored form of an entry: "NAME", "CATEGORY", "CONTENT" and
// "DISPLAY_ORDER", in this order (the field order below).
struct DocMapping {
  std::string name;
  std::string category;
  std::string content;
  DisplayOrder display_order;
  bool operator==(const DocMapping &) const = default;
};
using DocMappingPtr = std::shared_ptr<const DocMapping>;

// Immutable once built.
class DocEntry {
 public:
  DocEntry(std::string name, std::string category, std::string content, DisplayOrder display_order = {})
      : name_(std::move(name)),
        category_(std::move(category)),
        content_(std::move(content)),
        display_order_(std::move(display_order)) {}

  const std::string &name() const { return name_; }
  const std::string &category() const { return category_; }
  const std::string &content() const { return content_; }
  const DisplayOrder &display_order() const { return display_order_; }

  DocMapping to_dict() const { return DocMapping{name_, category_, content_, display_order_}; }
  bool operator==(const DocEntry &) const = default;

 private:
  std::string name_;
  std::string category_;
  std::string content_;
  DisplayOrder display_order_;
};

// The id of an entry: its name, except for a code sample named
// "<path>#NNN.<own name>", whose id is its own name (the text after the
// first "#" less four characters; empty when shorter).
std::string extract_id_from_name(std::string_view name, std::string_view category);

}  // namespace tarnwick::registry::docs
