// Example builders.
#include "datamodel/functions/example.h"

#include "datamodel/error_codes.h"
#include "shared/exceptions.h"
#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

using shared::Value;

namespace {

// Builds example records from loosely typed values. example() brings the two accepted forms of
// `out`, a bare text or a list, to one ExampleOut; out_text makes the text of a listed value, and
// kind_name describes a wrong value in the errors. examples_only later picks the examples out of a
// list mixed with headings and copies them in order.
std::string out_text(const Value &v) {
  if (v.is_null()) return "NULL";
  if (v.is_string()) return v.as_string();
  return shared::py_str(v);
}

std::string kind_name(const Value &v) {
  if (v.is_object() && v.as_object()) return v.as_object()->type_name();
  return shared::py_repr(v);
}

}  // namespace

Example example(const std::string &call, const std::string &cvx, const Value &out, const std::string &note,
                std::optional<std::vector<shared::RestrictionEnum>> restrictions) {
  ExampleOut triple;
  if (out.is_string()) {
    triple.text = out.as_string();
  } else if (out.is_list()) {
    const auto &items = out.as_list();
    if (items.size() != 2 && items.size() != 3)
      throw shared::ApplicationException(codes::kInvalidOutTupleLength, "Invalid out tuple length: " +
                                                                         std::to_string(items.size()) + ", expected 2 or 3");
    triple.text = out_text(items[0]);
    if (!items[1].is_null()) {
      auto t = shared::enum_cast<shared::DataTypeEnum>(items[1]);
      // The is_object test asks for the enumeration member itself, so a text or a number is
      // refused even where enum_cast could map it.
      if (!t || !items[1].is_object()) throw shared::TypeError("out type must be a DataTypeEnum or None, got " + kind_name(items[1]));
      triple.type = *t;
    }
    // The size is tested before the third item is touched. A list of null, null and 2 gives the
    // text NULL, no type and precision 2.
    if (items.size() == 3 && !items[2].is_null()) {
      if (!items[2].is_int()) throw shared::TypeError("out precision must be an int or None, got " + kind_name(items[2]));
      triple.precision = items[2].as_int();
    }
  } else {
    throw shared::TypeError("out must be a str or a tuple, got " + kind_name(out));
  }
  // Restrictions left out and an empty list of them give the same Example.
  return Example{call, cvx, std::move(triple), note, restrictions ? std::move(*restrictions) : std::vector<shared::RestrictionEnum>{}};
}

ExamplesLabel examples_label(const std::string &name) { return ExamplesLabel{name}; }

std::vector<Example> examples_only(const std::vector<ExampleItem> &items) {
  std::vector<Example> out;
  for (const auto &i : items)
    if (const auto *e = std::get_if<Example>(&i)) out.push_back(*e);
  return out;
}

}  // namespace tarnwick::datamodel
