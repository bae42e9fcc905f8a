// Python methods of plain values that templates call: str.replace,
// list.append, dict.get and their neighbours. A table per kind of value;
// `x.m(...)` calls the method directly, `x.m` alone gives a bound callable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "template/objects.h"

namespace tarnwick::tmpl {

bool is_method(const Value &self, std::string_view name);
Value bound_method(const Value &self, std::string_view name);
// The method's result, or nullopt when `self` has no such method.
std::optional<Value> call_method(const Value &self, std::string_view name, const CallArgs &args);

// Python's str.lower()/upper()/strip() on UTF-8 text (letter cases beyond
// ASCII: Latin-1, Latin Extended-A, Greek and Cyrillic).
std::string py_lower(std::string_view s);
std::string py_upper(std::string_view s);
std::string py_capitalize(std::string_view s);
std::string py_title(std::string_view s);
// chars: null strips whitespace.
std::string py_strip(std::string_view s, const Value &chars, bool left, bool right);
std::string py_replace(std::string_view s, std::string_view old, std::string_view repl, int64_t count);

}  // namespace tarnwick::tmpl
