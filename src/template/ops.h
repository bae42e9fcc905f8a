// Python semantics of values as templates use them: truth, printing,
// equality and ordering, arithmetic, membership, length, iteration,
// attribute and item access, slices. Faults raise OperationError (or
// UndefinedUse) with Python's message; the renderer adds the line.
#pragma once

#include <string>
#include <string_view>

#include "template/ast.h"
#include "template/objects.h"

namespace tarnwick::tmpl {

// Python's type name of a value ("int", "str", "NoneType"...).
std::string python_type_name(const Value &v);

bool truthy(const Value &v);
// Appends Python's str() of the value (undefined: nothing).
void write_str(std::string &out, const Value &v);
std::string to_str(const Value &v);

bool equals(const Value &a, const Value &b);
bool compare(CompareOp op, const Value &a, const Value &b);
bool contains(const Value &container, const Value &item);
Value binary(BinaryOp op, const Value &a, const Value &b);
Value negate(const Value &v);
Value plus(const Value &v);

// len(); raises for values without a length.
int64_t length(const Value &v);
// The items of an iteration over the value: list items, map keys, the
// characters of a text; undefined iterates as empty.
shared::Value::ListPtr iterate(const Value &v);

// Attribute access: the attribute, else the item of that name, else undefined.
Value get_attribute(const Value &obj, std::string_view name);
// Item access: the item, else the attribute of that name, else undefined.
Value get_item(const Value &obj, const Value &key);
// obj[start:stop:step] with null for an omitted bound.
Value get_slice(const Value &obj, const Value &start, const Value &stop, const Value &step);

// Code points of UTF-8 text.
size_t utf8_length(std::string_view s);
std::vector<std::string_view> utf8_chars(std::string_view s);

// Raises UndefinedUse when the value is undefined.
void require_defined(const Value &v);

}  // namespace tarnwick::tmpl
