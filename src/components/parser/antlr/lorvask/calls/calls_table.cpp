// The built-in call handlers' rows of the listener's dispatch table.
#include "components/parser/antlr/lorvask/calls/call_support.h"
#include "components/parser/antlr/lorvask/calls/families.h"

namespace tarnwick::parser {

void register_function_call_handlers(HandlerTable &table) {
  using namespace calls;
  for (auto family : {register_variadic_handlers, register_concat_handlers, register_cast_handlers,
                      register_source_handlers, register_aggregate_handlers, register_window_handlers,
                      register_transform_handlers, register_extract_date_handlers, register_access_handlers,
                      register_reuse_handlers, register_composition_handlers})
    family(table);
}

}  // namespace tarnwick::parser
