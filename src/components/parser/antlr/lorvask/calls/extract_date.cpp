// EXTRACT(unit FROM e): the unit brought to its canonical name and carried
// as a string token, so every EXTRACT of one unit shares that token.
#include <cctype>

#include "components/parser/antlr/lorvask/calls/call_codes.h"
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"
#include "components/parser/antlr/lorvask/locations.h"
#include "shared/date_units.h"

namespace tarnwick::parser::calls {

namespace {

void exitExtractDateFunction(Lorvask &l, const Value &ctx) {
  const WalkNode &n = node_of(ctx);
  if (!n.hasattr("unit")) raise_user_exception(ctx, call_codes::kDateUnitIsMissing, "Date unit is missing!");
  std::string unit = text_of(l, n.label("unit"));
  for (char &c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto canonical = shared::canonical_date_unit(unit);
  if (!canonical)
    raise_user_exception(ctx, call_codes::kDateUnitNotRecognized, "Date unit " + unit + " is not recognized!");
  const Value base = ref(l, n.label("base"));
  const Value unit_token = token(l, Value(std::string(*canonical)), "CustomStringLiteral");
  // Written like a call but neither an operator nor a function: no form.
  l._register_feature(ctx, "EXTRACT_FROM_DATE", Value::list({base, unit_token}));
}

}  // namespace

void register_extract_date_handlers(HandlerTable &table) {
  table.on_exit("ExtractDateFunction", guarded<exitExtractDateFunction>);
}

}  // namespace tarnwick::parser::calls
