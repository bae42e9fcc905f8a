// Template globals that every template of the function library may use.
// The render context of a call can neither write a literal nor refuse the
// call, so the library adds these once, before its modules load:
//
//   sql_string(text, language)  `text` as a string literal of `language`
//   sql_table(name, language)   a table name (TABLE(db."T")) as SQL of `language`
//   sql_comment_text(text)      `text` made safe inside an SQL comment
//   user_error(code, message)   refuses the call: raises UserException
//
// A refusal raised by user_error passes through the template engine and the
// render-error log unchanged, so the user sees the code and message the
// template chose (templates put the feature's name, `identifier`, in it).
#pragma once

#include <string>

#include "shared/value.h"

namespace tarnwick::translator::functions {

// `text` with "/*" and "*/" broken apart by a blank and every line
// terminator (those of Python's str.splitlines, "\r\n" counting as one)
// replaced by one blank, so that it can neither close a block comment nor
// end a line comment. The SQL writer's own comments use it too.
std::string sql_comment_text(const std::string &text);

// The globals as host callables, by name.
shared::Value sql_string_global();
shared::Value sql_table_global();
shared::Value sql_comment_text_global();
shared::Value user_error_global();

}  // namespace tarnwick::translator::functions
