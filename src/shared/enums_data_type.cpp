// Data-type operations: display names, named subsets and the pairing of
// element types with their list types.

#include "shared/enums.h"
#include "shared/error_codes.h"

namespace tarnwick::shared {

namespace {

using T = DataTypeEnum;

// Each subset is its own fixed list; none is derived from another.
const std::vector<std::pair<std::string_view, std::vector<T>>> &subsets() {
  // Built once, on the first call, and shared afterwards. The string_view keys point at string
  // literals, so they stay valid for the life of the program.
  static const std::vector<std::pair<std::string_view, std::vector<T>>> table = {
      {"expr", {T::BIGINT, T::DOUBLE, T::VARCHAR, T::BOOLEAN}},
      {"numeric", {T::TINYINT, T::SMALLINT, T::INT, T::BIGINT, T::FLOAT, T::DOUBLE, T::DECIMAL}},
      {"hashable", {T::BIGINT, T::VARCHAR}},
      {"partial_ordering",
       {T::BIGINT, T::FLOAT, T::DOUBLE, T::DECIMAL, T::VARCHAR, T::TIMESTAMP, T::DATE, T::INTERVAL, T::BOOLEAN,
        T::ROW}},
      {"aggregate", {T::BIGINT, T::VARCHAR, T::BOOLEAN, T::ARRAYBIGINT, T::ARRAYVARCHAR, T::ARRAYBOOLEAN}},
      {"scalar", {T::BIGINT, T::DOUBLE, T::DECIMAL, T::VARCHAR, T::BOOLEAN, T::DATE, T::JSON, T::ROW}},
      {"list",
       {T::ARRAYBIGINT, T::ARRAYDOUBLE, T::ARRAYVARCHAR, T::ARRAYBOOLEAN, T::ARRAYDATE, T::ARRAYJSON, T::ARRAYROW,
        T::ARRAYARRAYGENERIC}},
      {"where", {T::BOOLEAN, T::EMPTY}},
      {"all_scalars",
       {T::TINYINT,   T::SMALLINT,   T::INT,         T::BIGINT,   T::FLOAT,      T::DOUBLE,    T::DECIMAL,
        T::VARCHAR,   T::BOOLEAN,    T::TIMESTAMP,   T::DATE,     T::INTERVAL,   T::JSON,      T::BITSTRING,
        T::FEATURE,   T::FIELD,      T::TYPE,        T::QUERY,    T::UNSPECIFIED, T::TABLE,    T::EMPTY,
        T::ENTITY,    T::UDF,        T::MACRO,       T::SQLSOURCE, T::REDISSOURCE, T::JDBCSOURCE, T::VIEWSOURCE,
        T::HTTPSOURCE, T::MLSOURCE,  T::SQLCOLUMN,   T::SQLTABLE, T::KEYWORD,    T::VARIANT,   T::PREPARED_STATEMENT}},
  };
  return table;
}

// A fixed table, not the naming rule: PERMISSION, BITSTRING, GENERIC,
// ARRAYGENERIC and ARRAYUNSPECIFIED have list members but no pairing.
const std::vector<std::pair<T, T>> &pairing() {
  // Each element type and each list type appears once, so a lookup in either direction has at most
  // one answer. The row order is also the order all_types_to_typelists() hands out.
  static const std::vector<std::pair<T, T>> table = {
      {T::TINYINT, T::ARRAYTINYINT},     {T::SMALLINT, T::ARRAYSMALLINT},   {T::INT, T::ARRAYINT},
      {T::BIGINT, T::ARRAYBIGINT},       {T::FLOAT, T::ARRAYFLOAT},         {T::DOUBLE, T::ARRAYDOUBLE},
      {T::DECIMAL, T::ARRAYDECIMAL},     {T::VARCHAR, T::ARRAYVARCHAR},     {T::BOOLEAN, T::ARRAYBOOLEAN},
      {T::TIMESTAMP, T::ARRAYTIMESTAMP}, {T::DATE, T::ARRAYDATE},           {T::INTERVAL, T::ARRAYINTERVAL},
      {T::JSON, T::ARRAYJSON},           {T::ROW, T::ARRAYROW},             {T::FEATURE, T::ARRAYFEATURE},
      {T::FIELD, T::ARRAYFIELD},         {T::USER, T::ARRAYUSER},           {T::NAMESPACE, T::ARRAYNAMESPACE},
      {T::PRIVILEGE, T::ARRAYPRIVILEGE}, {T::UNSPECIFIED, T::ARRAYUNSPECIFIED}, {T::SQLCOLUMN, T::ARRAYSQLCOLUMN},
      {T::SQLTABLE, T::ARRAYSQLTABLE},   {T::TYPE, T::ARRAYTYPE},
  };
  return table;
}

}  // namespace

std::string display_name(T type) {
  std::string_view rest = enum_name(type);
  std::string prefix;
  size_t opened = 0;
  // Each leading "ARRAY" opens one bracket, and the count closes them at the end:
  // ARRAYARRAYGENERIC gives "ARRAY<ARRAY<" with GENERIC left and two closings, so
  // "ARRAY<ARRAY<GENERIC>>". For the bare ARRAY nothing is left after one pass and the loop stops
  // on the empty rest.
  while (rest.substr(0, 5) == "ARRAY") {
    prefix += "ARRAY<";
    rest.remove_prefix(5);
    ++opened;
  }
  return prefix + std::string(rest) + std::string(opened, '>');
}

// The name must match exactly, case included. The caller gets a copy, so changing it leaves the
// shared table as it was.
std::vector<T> data_type_subset(std::string_view name) {
  for (const auto &[n, members] : subsets())
    if (n == name) return members;
  throw KeyError(std::string(name));
}

std::vector<std::pair<T, T>> all_types_to_typelists() { return pairing(); }

T type_to_typelist(T type) {
  // The pairing is searched first, so the code below runs only for types that are no element type
  // in it, and merely chooses which error to raise.
  for (const auto &[element, list] : pairing())
    if (element == type) return list;
  // Only members of the "list" subset count as list types here: ARRAYBIGINT raises
  // TYPE_ALREADY_LIST_TYPE, while ARRAYINT, which that subset lacks, falls through to the last
  // error, as GENERIC does.
  for (T t : data_type_subset("list"))
    if (t == type)
      throw ApplicationException(codes::TYPE_ALREADY_LIST_TYPE,
                                 "Type type_=" + enum_repr(type) + " is already a list type");
  throw ApplicationException(codes::TYPE_NOT_IN_SUBSET_LIST,
                             "Type type_=" + enum_repr(type) + " is not in subset('list')");
}

// The reverse search of the same table. Being in the "list" subset is not enough:
// ARRAYARRAYGENERIC is in it but has no pair, so it raises, as does a plain element type such as
// BIGINT.
T typelist_to_type(T type) {
  for (const auto &[element, list] : pairing())
    if (list == type) return element;
  throw ApplicationException(codes::LIST_TYPE_NOT_IN_ALL_TYPES_TO_TYPELISTS,
                             "ListType type_=" + enum_repr(type) + " is not in all_types_to_typelists()");
}

}  // namespace tarnwick::shared
