// The families of built-in call handlers, one registration function each.
#pragma once

#include "components/parser/antlr/lorvask/handler_table.h"

namespace tarnwick::parser::calls {

void register_variadic_handlers(HandlerTable &table);
void register_concat_handlers(HandlerTable &table);
void register_cast_handlers(HandlerTable &table);
void register_source_handlers(HandlerTable &table);
void register_aggregate_handlers(HandlerTable &table);
void register_window_handlers(HandlerTable &table);
void register_transform_handlers(HandlerTable &table);
void register_extract_date_handlers(HandlerTable &table);
void register_access_handlers(HandlerTable &table);
void register_reuse_handlers(HandlerTable &table);
void register_composition_handlers(HandlerTable &table);

}  // namespace tarnwick::parser::calls
