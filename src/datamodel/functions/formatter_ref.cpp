// Printed form of formatter references.
#include "datamodel/functions/formatter_ref.h"

#include "shared/pyrepr.h"

namespace tarnwick::datamodel {

std::string FormatterRef::str() const {
  std::string out = "FormatterRef(" + shared::py_repr_str(name_);
  for (const auto &a : args_) out += ", " + shared::py_repr(a);
  return out + ")";
}

}  // namespace tarnwick::datamodel
