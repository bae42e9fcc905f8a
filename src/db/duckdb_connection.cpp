// DuckDB C API wrapper. Results are read chunk by chunk through the vector
// interface, which is the only part of the C API that reaches nested values
// (lists, structs, maps, arrays).
#include "db/duckdb_connection.h"

#include "db/duckdb_api.h"

#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

namespace tarnwick::db {

using shared::Value;
using shared::ValueList;
using shared::ValueMap;

namespace {

// Owns one logical type handle and destroys it at the end of the scope, also when an exception
// passes. Copying is deleted because two owners would destroy the same handle twice. The C API
// hands out child types as new handles that the caller must release, so read_value and type_name
// wrap each one in this.
struct LogicalType {
  duckdb_logical_type t;
  explicit LogicalType(duckdb_logical_type t) : t(t) {}
  ~LogicalType() { duckdb_api().duckdb_destroy_logical_type(&t); }
  LogicalType(const LogicalType &) = delete;
  LogicalType &operator=(const LogicalType &) = delete;
};

// Copies a string that DuckDB allocated and frees it with DuckDB's own function, so the pointer
// must not be used afterwards. A null pointer gives an empty text.
std::string take_c_string(char *s) {
  std::string out = s ? s : "";
  duckdb_api().duckdb_free(s);
  return out;
}

// Text of a signed 128-bit integer.
std::string int128_text(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  // Negated as unsigned, since the smallest 128-bit value has no positive counterpart in the
  // signed type.
  unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string digits;
  while (u > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + digits : digits;
}

// Separate from int128_text because values from 2^127 up do not fit the signed type.
std::string uint128_text(unsigned __int128 u) {
  if (u == 0) return "0";
  std::string digits;
  while (u > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return digits;
}

// Values inside the int64 range become Int and those outside it decimal text in a BigInt, so
// 9223372036854775807 is an Int and 9223372036854775808 a BigInt.
Value integer_value(__int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) return Value(static_cast<int64_t>(v));
  return Value(shared::BigInt{int128_text(v)});
}

// Places the decimal point in the digits of the absolute value and adds the sign last, so the zero
// padding does not meet the minus. -1234 with scale 2 gives "-12.34"; scale 0 gives no point.
std::string decimal_text(__int128 unscaled, int scale) {
  std::string digits = int128_text(unscaled < 0 ? -unscaled : unscaled);
  if (scale > 0) {
    // Pads so that one digit stands before the point: 5 with scale 2 becomes "005", then "0.05".
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    digits.insert(digits.size() - scale, ".");
  }
  return unscaled < 0 ? "-" + digits : digits;
}

// Builds the SQL-like name of a type, calling itself for element types: a list of DECIMAL(10,2) is
// "DECIMAL(10,2)[]" and an array of three INTEGER is "INTEGER[3]". read_result stores these names
// as the column types, and read_value uses them in its error. An id without a case gives UNKNOWN
// with its number rather than an exception, so that error can still be worded.
std::string type_name(duckdb_logical_type type) {
  duckdb_type id = duckdb_api().duckdb_get_type_id(type);
  switch (id) {
    case DUCKDB_TYPE_BOOLEAN: return "BOOLEAN";
    case DUCKDB_TYPE_TINYINT: return "TINYINT";
    case DUCKDB_TYPE_SMALLINT: return "SMALLINT";
    case DUCKDB_TYPE_INTEGER: return "INTEGER";
    case DUCKDB_TYPE_BIGINT: return "BIGINT";
    case DUCKDB_TYPE_UTINYINT: return "UTINYINT";
    case DUCKDB_TYPE_USMALLINT: return "USMALLINT";
    case DUCKDB_TYPE_UINTEGER: return "UINTEGER";
    case DUCKDB_TYPE_UBIGINT: return "UBIGINT";
    case DUCKDB_TYPE_HUGEINT: return "HUGEINT";
    case DUCKDB_TYPE_UHUGEINT: return "UHUGEINT";
    case DUCKDB_TYPE_FLOAT: return "FLOAT";
    case DUCKDB_TYPE_DOUBLE: return "DOUBLE";
    case DUCKDB_TYPE_VARCHAR: return "VARCHAR";
    case DUCKDB_TYPE_BLOB: return "BLOB";
    case DUCKDB_TYPE_BIT: return "BIT";
    case DUCKDB_TYPE_DATE: return "DATE";
    case DUCKDB_TYPE_TIME: return "TIME";
    case DUCKDB_TYPE_TIME_TZ: return "TIME WITH TIME ZONE";
    case DUCKDB_TYPE_TIMESTAMP: return "TIMESTAMP";
    case DUCKDB_TYPE_TIMESTAMP_S: return "TIMESTAMP_S";
    case DUCKDB_TYPE_TIMESTAMP_MS: return "TIMESTAMP_MS";
    case DUCKDB_TYPE_TIMESTAMP_NS: return "TIMESTAMP_NS";
    case DUCKDB_TYPE_TIMESTAMP_TZ: return "TIMESTAMP WITH TIME ZONE";
    case DUCKDB_TYPE_INTERVAL: return "INTERVAL";
    case DUCKDB_TYPE_UUID: return "UUID";
    case DUCKDB_TYPE_ENUM: return "ENUM";
    case DUCKDB_TYPE_DECIMAL:
      return "DECIMAL(" + std::to_string(duckdb_api().duckdb_decimal_width(type)) + "," +
             std::to_string(duckdb_api().duckdb_decimal_scale(type)) + ")";
    case DUCKDB_TYPE_LIST: {
      LogicalType child(duckdb_api().duckdb_list_type_child_type(type));
      return type_name(child.t) + "[]";
    }
    case DUCKDB_TYPE_ARRAY: {
      LogicalType child(duckdb_api().duckdb_array_type_child_type(type));
      return type_name(child.t) + "[" + std::to_string(duckdb_api().duckdb_array_type_array_size(type)) + "]";
    }
    case DUCKDB_TYPE_MAP: {
      LogicalType k(duckdb_api().duckdb_map_type_key_type(type)), v(duckdb_api().duckdb_map_type_value_type(type));
      return "MAP(" + type_name(k.t) + ", " + type_name(v.t) + ")";
    }
    case DUCKDB_TYPE_STRUCT: {
      std::string out = "STRUCT(";
      idx_t n = duckdb_api().duckdb_struct_type_child_count(type);
      for (idx_t i = 0; i < n; ++i) {
        LogicalType child(duckdb_api().duckdb_struct_type_child_type(type, i));
        if (i) out += ", ";
        out += take_c_string(duckdb_api().duckdb_struct_type_child_name(type, i)) + " " + type_name(child.t);
      }
      return out + ")";
    }
    case DUCKDB_TYPE_SQLNULL: return "NULL";
    default: return "UNKNOWN(" + std::to_string(static_cast<int>(id)) + ")";
  }
}

// The data pointer is taken from the element in place, because DuckDB keeps short strings inside
// the struct itself. The explicit length keeps zero bytes, which BLOB and BIT values can contain.
std::string string_at(void *data, idx_t row) {
  auto *s = static_cast<duckdb_string_t *>(data) + row;
  return std::string(duckdb_api().duckdb_string_t_data(s), duckdb_api().duckdb_string_t_length(*s));
}

// A BIT value as its text of 0s and 1s. DuckDB stores the count of padding
// bits in the first byte, then the bits from the most significant one, the
// padding at the front of the first data byte.
std::string bit_string_at(void *data, idx_t row) {
  const std::string raw = string_at(data, row);
  std::string bits;
  if (raw.size() < 2) return bits;
  const unsigned padding = static_cast<unsigned char>(raw[0]);
  // Only the first data byte holds padding: a count of 3 and the byte 11110101 skip the top three
  // bits and give "10101".
  for (size_t i = 1; i < raw.size(); ++i)
    for (int b = 7; b >= 0; --b)
      if (i > 1 || static_cast<unsigned>(7 - b) >= padding) bits += ((static_cast<unsigned char>(raw[i]) >> b) & 1) ? '1' : '0';
  return bits;
}

// Joins the signed upper half and the unsigned lower half: upper 1 with lower 0 is 2^64, and upper
// -1 with all lower bits set is -1. The lower half must stay unsigned, or its top bit would spread
// over the upper one.
__int128 hugeint_at(void *data, idx_t row) {
  auto h = static_cast<duckdb_hugeint *>(data)[row];
  return (static_cast<__int128>(h.upper) << 64) | static_cast<__int128>(h.lower);
}

Value read_value(duckdb_vector vec, duckdb_logical_type type, idx_t row);

// Each child vector is read at the parent's own row, as struct children run parallel to it, unlike
// list children, which need an offset. A NULL struct has been answered by read_value before this
// is reached.
Value read_struct(duckdb_vector vec, duckdb_logical_type type, idx_t row) {
  ValueMap out;
  idx_t n = duckdb_api().duckdb_struct_type_child_count(type);
  for (idx_t i = 0; i < n; ++i) {
    LogicalType child(duckdb_api().duckdb_struct_type_child_type(type, i));
    out.set(take_c_string(duckdb_api().duckdb_struct_type_child_name(type, i)),
            read_value(duckdb_api().duckdb_struct_vector_get_child(vec, i), child.t, row));
  }
  return Value(std::move(out));
}

// Printed form of a map key: maps become string-keyed host maps.
std::string key_text(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::String: return v.as_string();
    case Value::Kind::Int: return std::to_string(v.as_int());
    case Value::Kind::Bool: return v.as_bool() ? "True" : "False";
    case Value::Kind::Null: return "None";
    case Value::Kind::Decimal: return v.get<shared::Decimal>().text;
    case Value::Kind::BigInt: return v.get<shared::BigInt>().text;
    case Value::Kind::Float: {
      char buf[64];
      // Seventeen significant digits tell any two finite doubles apart, so different keys stay
      // different: 0.1 becomes "0.10000000000000001".
      std::snprintf(buf, sizeof buf, "%.17g", v.as_float());
      return buf;
    }
    default: return "?";
  }
}

// Turns one cell into a host value. The type decides how the raw column array is read, and the
// cast must match DuckDB's storage width, or the row index would land on the wrong bytes. Lists,
// arrays, maps and structs come back here for their children, and a type with no case raises
// DatabaseError.
Value read_value(duckdb_vector vec, duckdb_logical_type type, idx_t row) {
  uint64_t *validity = duckdb_api().duckdb_vector_get_validity(vec);
  // A null mask means that no row is NULL. The check comes before the data is read, since the slot
  // of a NULL row holds nothing meaningful.
  if (validity && !duckdb_api().duckdb_validity_row_is_valid(validity, row)) return Value();
  void *data = duckdb_api().duckdb_vector_get_data(vec);
  switch (duckdb_api().duckdb_get_type_id(type)) {
    case DUCKDB_TYPE_BOOLEAN: return Value(static_cast<bool *>(data)[row]);
    case DUCKDB_TYPE_TINYINT: return Value(int64_t{static_cast<int8_t *>(data)[row]});
    case DUCKDB_TYPE_SMALLINT: return Value(int64_t{static_cast<int16_t *>(data)[row]});
    case DUCKDB_TYPE_INTEGER: return Value(int64_t{static_cast<int32_t *>(data)[row]});
    case DUCKDB_TYPE_BIGINT: return Value(static_cast<int64_t *>(data)[row]);
    case DUCKDB_TYPE_UTINYINT: return Value(int64_t{static_cast<uint8_t *>(data)[row]});
    case DUCKDB_TYPE_USMALLINT: return Value(int64_t{static_cast<uint16_t *>(data)[row]});
    case DUCKDB_TYPE_UINTEGER: return Value(int64_t{static_cast<uint32_t *>(data)[row]});
    // Unsigned 64-bit values can exceed int64, hence the range check; the narrower unsigned types
    // always fit.
    case DUCKDB_TYPE_UBIGINT: return integer_value(static_cast<uint64_t *>(data)[row]);
    case DUCKDB_TYPE_HUGEINT: return integer_value(hugeint_at(data, row));
    case DUCKDB_TYPE_UHUGEINT: {
      auto h = static_cast<duckdb_uhugeint *>(data)[row];
      unsigned __int128 u = (static_cast<unsigned __int128>(h.upper) << 64) | h.lower;
      if (u <= static_cast<unsigned __int128>(INT64_MAX)) return Value(static_cast<int64_t>(u));
      return Value(shared::BigInt{uint128_text(u)});
    }
    case DUCKDB_TYPE_FLOAT: return Value(static_cast<double>(static_cast<float *>(data)[row]));
    case DUCKDB_TYPE_DOUBLE: return Value(static_cast<double *>(data)[row]);
    case DUCKDB_TYPE_VARCHAR: return Value(string_at(data, row));
    case DUCKDB_TYPE_BLOB: return Value(shared::Bytes{string_at(data, row)});
    case DUCKDB_TYPE_BIT: return Value(bit_string_at(data, row));
    case DUCKDB_TYPE_DATE: return Value(shared::Date{static_cast<int32_t *>(data)[row]});
    case DUCKDB_TYPE_TIME: return Value(shared::Time{static_cast<int64_t *>(data)[row]});
    case DUCKDB_TYPE_TIMESTAMP:
      return Value(shared::Timestamp{static_cast<int64_t *>(data)[row], false});
    case DUCKDB_TYPE_TIMESTAMP_TZ:
      return Value(shared::Timestamp{static_cast<int64_t *>(data)[row], true});
    case DUCKDB_TYPE_TIMESTAMP_S:
      // The host timestamp counts microseconds, so seconds are multiplied by 1000000, milliseconds
      // by 1000, and nanoseconds are divided by 1000, which drops their last three digits.
      return Value(shared::Timestamp{static_cast<int64_t *>(data)[row] * 1000000, false});
    case DUCKDB_TYPE_TIMESTAMP_MS:
      return Value(shared::Timestamp{static_cast<int64_t *>(data)[row] * 1000, false});
    case DUCKDB_TYPE_TIMESTAMP_NS:
      return Value(shared::Timestamp{static_cast<int64_t *>(data)[row] / 1000, false});
    case DUCKDB_TYPE_INTERVAL: {
      auto iv = static_cast<duckdb_interval *>(data)[row];
      return Value(shared::Interval{iv.months, iv.days, iv.micros});
    }
    case DUCKDB_TYPE_UUID: {
      // Stored as a hugeint with the top bit flipped so that it sorts.
      auto h = static_cast<duckdb_hugeint *>(data)[row];
      // Flipping the bit again restores the real UUID. Both halves are then written highest byte
      // first, as the text form reads: i = 0 shifts by 56, i = 7 by 0.
      uint64_t upper = static_cast<uint64_t>(h.upper) ^ (uint64_t{1} << 63);
      shared::Uuid u;
      for (int i = 0; i < 8; ++i) u.bytes[i] = static_cast<uint8_t>(upper >> (56 - 8 * i));
      for (int i = 0; i < 8; ++i) u.bytes[8 + i] = static_cast<uint8_t>(h.lower >> (56 - 8 * i));
      return Value(u);
    }
    case DUCKDB_TYPE_DECIMAL: {
      int scale = duckdb_api().duckdb_decimal_scale(type);
      __int128 unscaled = 0;
      // DuckDB stores a DECIMAL as an integer whose size depends on the width, so the internal
      // type picks the cast. An unscaled 1234 with scale 2 then reads as 12.34.
      switch (duckdb_api().duckdb_decimal_internal_type(type)) {
        case DUCKDB_TYPE_SMALLINT: unscaled = static_cast<int16_t *>(data)[row]; break;
        case DUCKDB_TYPE_INTEGER: unscaled = static_cast<int32_t *>(data)[row]; break;
        case DUCKDB_TYPE_BIGINT: unscaled = static_cast<int64_t *>(data)[row]; break;
        default: unscaled = hugeint_at(data, row); break;
      }
      return Value(shared::Decimal{decimal_text(unscaled, scale)});
    }
    case DUCKDB_TYPE_ENUM: {
      idx_t index = 0;
      // The row holds only an index into the enum's dictionary, in an integer sized by the number
      // of entries; the text is looked up through the type.
      switch (duckdb_api().duckdb_enum_internal_type(type)) {
        case DUCKDB_TYPE_UTINYINT: index = static_cast<uint8_t *>(data)[row]; break;
        case DUCKDB_TYPE_USMALLINT: index = static_cast<uint16_t *>(data)[row]; break;
        default: index = static_cast<uint32_t *>(data)[row]; break;
      }
      return Value(take_c_string(duckdb_api().duckdb_enum_dictionary_value(type, index)));
    }
    case DUCKDB_TYPE_LIST: {
      // The rows of a list column share one child vector, and the entry says which stretch belongs
      // to this row: offset 5 and length 2 read children 5 and 6. An empty list has length 0 and
      // gives an empty ValueList, not a null.
      auto entry = static_cast<duckdb_list_entry *>(data)[row];
      LogicalType child_type(duckdb_api().duckdb_list_type_child_type(type));
      duckdb_vector child = duckdb_api().duckdb_list_vector_get_child(vec);
      ValueList out;
      out.reserve(entry.length);
      for (idx_t i = 0; i < entry.length; ++i) out.push_back(read_value(child, child_type.t, entry.offset + i));
      return Value(std::move(out));
    }
    case DUCKDB_TYPE_ARRAY: {
      idx_t size = duckdb_api().duckdb_array_type_array_size(type);
      LogicalType child_type(duckdb_api().duckdb_array_type_child_type(type));
      duckdb_vector child = duckdb_api().duckdb_array_vector_get_child(vec);
      ValueList out;
      // Arrays need no entries, since each row has the same number of elements: with size 3, row 2
      // holds children 6, 7 and 8.
      for (idx_t i = 0; i < size; ++i) out.push_back(read_value(child, child_type.t, row * size + i));
      return Value(std::move(out));
    }
    case DUCKDB_TYPE_MAP: {
      // A map is a list of {key, value} structs.
      auto entry = static_cast<duckdb_list_entry *>(data)[row];
      LogicalType key_type(duckdb_api().duckdb_map_type_key_type(type)), value_type(duckdb_api().duckdb_map_type_value_type(type));
      duckdb_vector entries = duckdb_api().duckdb_list_vector_get_child(vec);
      duckdb_vector keys = duckdb_api().duckdb_struct_vector_get_child(entries, 0);
      duckdb_vector values = duckdb_api().duckdb_struct_vector_get_child(entries, 1);
      ValueMap out;
      for (idx_t i = 0; i < entry.length; ++i) {
        out.set(key_text(read_value(keys, key_type.t, entry.offset + i)),
                read_value(values, value_type.t, entry.offset + i));
      }
      return Value(std::move(out));
    }
    case DUCKDB_TYPE_STRUCT: return read_struct(vec, type, row);
    case DUCKDB_TYPE_SQLNULL: return Value();
    default:
      throw DatabaseError("unsupported DuckDB result type " + type_name(type));
  }
}

}  // namespace

namespace {

DatabaseErrorKind error_kind(duckdb_result &result) {
  return duckdb_api().duckdb_result_error_type(&result) == DUCKDB_ERROR_CONSTRAINT ? DatabaseErrorKind::Constraint
                                                                      : DatabaseErrorKind::Other;
}

// The message points into the result, so it is copied, and the kind read, before the result is
// destroyed. A failed result must be released here because read_result, which does so for
// successful ones, is not reached.
[[noreturn]] void throw_result_error(duckdb_result &result, const char *fallback) {
  const char *text = duckdb_api().duckdb_result_error(&result);
  std::string message = text ? text : fallback;
  DatabaseErrorKind kind = error_kind(result);
  duckdb_api().duckdb_destroy_result(&result);
  throw DatabaseError(message, kind);
}

// Takes over the result and destroys it on every way out, so the caller must not. The guards run
// in reverse order: the current chunk goes first, then the column types, then the result.
QueryResult read_result(duckdb_result &result) {
  struct ResultGuard {
    duckdb_result *r;
    ~ResultGuard() { duckdb_api().duckdb_destroy_result(r); }
  } guard{&result};

  QueryResult out;
  idx_t ncols = duckdb_api().duckdb_column_count(&result);
  std::vector<duckdb_logical_type> types;
  struct TypesGuard {
    std::vector<duckdb_logical_type> &t;
    ~TypesGuard() {
      for (auto &x : t) duckdb_api().duckdb_destroy_logical_type(&x);
    }
  } types_guard{types};
  // Column types are fetched once and reused for each cell. types_guard refers to the vector, so
  // handles added here are released even if a later step throws.
  for (idx_t c = 0; c < ncols; ++c) {
    out.columns.emplace_back(duckdb_api().duckdb_column_name(&result, c));
    types.push_back(duckdb_api().duckdb_column_logical_type(&result, c));
    out.column_types.push_back(type_name(types.back()));
  }
  while (true) {
    // Reading ends at a null or an empty chunk. Each chunk is destroyed at the end of its turn,
    // before the next is fetched.
    duckdb_data_chunk chunk = duckdb_api().duckdb_fetch_chunk(result);
    if (!chunk) break;
    struct ChunkGuard {
      duckdb_data_chunk c;
      ~ChunkGuard() { duckdb_api().duckdb_destroy_data_chunk(&c); }
    } chunk_guard{chunk};
    idx_t n = duckdb_api().duckdb_data_chunk_get_size(chunk);
    if (n == 0) break;
    for (idx_t r = 0; r < n; ++r) {
      std::vector<Value> row;
      row.reserve(ncols);
      for (idx_t c = 0; c < ncols; ++c)
        row.push_back(read_value(duckdb_api().duckdb_data_chunk_get_vector(chunk, c), types[c], r));
      out.rows.push_back(std::move(row));
    }
  }
  return out;
}

// index counts from 1, as DuckDB numbers parameters. A Uuid goes in as its text and a Timestamp as
// bare microseconds, without the flag that read_value sets for TIMESTAMP_TZ. Kinds without a case,
// such as Decimal or List, raise DatabaseError.
void bind_value(duckdb_prepared_statement stmt, idx_t index, const Value &v) {
  duckdb_state state = DuckDBError;
  switch (v.kind()) {
    case Value::Kind::Null: state = duckdb_api().duckdb_bind_null(stmt, index); break;
    case Value::Kind::Bool: state = duckdb_api().duckdb_bind_boolean(stmt, index, v.as_bool()); break;
    case Value::Kind::Int: state = duckdb_api().duckdb_bind_int64(stmt, index, v.as_int()); break;
    case Value::Kind::Float: state = duckdb_api().duckdb_bind_double(stmt, index, v.as_float()); break;
    case Value::Kind::String: {
      const std::string &s = v.as_string();
      state = duckdb_api().duckdb_bind_varchar_length(stmt, index, s.data(), s.size());
      break;
    }
    case Value::Kind::Uuid: {
      std::string s = v.get<shared::Uuid>().str();
      state = duckdb_api().duckdb_bind_varchar_length(stmt, index, s.data(), s.size());
      break;
    }
    case Value::Kind::Timestamp: {
      duckdb_timestamp ts{v.get<shared::Timestamp>().micros};
      state = duckdb_api().duckdb_bind_timestamp(stmt, index, ts);
      break;
    }
    default:
      throw DatabaseError("parameter " + std::to_string(index) + " has a kind that cannot be bound");
  }
  if (state == DuckDBError) throw DatabaseError("cannot bind parameter " + std::to_string(index));
}

}  // namespace

// Opening goes through a configuration handle that must be released on each path: the set helper
// does it before throwing, and otherwise it is destroyed right after the open, whether that worked
// or not. handle_ receives the database only on success.
Database::Database(const ConnectionOptions &options) : options_(options) {
  duckdb_config config = nullptr;
  if (duckdb_api().duckdb_create_config(&config) == DuckDBError) throw DatabaseError("cannot create DuckDB configuration");
  auto set = [&](const char *name, const char *value) {
    if (duckdb_api().duckdb_set_config(config, name, value) == DuckDBError) {
      duckdb_api().duckdb_destroy_config(&config);
      throw DatabaseError(std::string("cannot set DuckDB option ") + name);
    }
  };
  if (options.read_only) set("access_mode", "READ_ONLY");
  // Given at open time, so they hold before any statement can run.
  if (options.locked_down) {
    set("enable_external_access", "false");
    set("autoinstall_known_extensions", "false");
    set("autoload_known_extensions", "false");
    set("allow_community_extensions", "false");
  }
  // A value that is not positive leaves DuckDB's default in place, here and for the block size.
  if (options.threads > 0) set("threads", std::to_string(options.threads).c_str());
  if (options.block_size > 0) set("default_block_size", std::to_string(options.block_size).c_str());
  char *error = nullptr;
  duckdb_database db = nullptr;
  duckdb_state state = duckdb_api().duckdb_open_ext(options.path.c_str(), &db, config, &error);
  duckdb_api().duckdb_destroy_config(&config);
  if (state == DuckDBError) {
    std::string message = error ? error : "cannot open DuckDB database";
    duckdb_api().duckdb_free(error);
    throw DatabaseError(message);
  }
  handle_ = db;
}

Database::~Database() {
  auto db = static_cast<duckdb_database>(handle_);
  if (db) duckdb_api().duckdb_close(&db);
}

// Gives callers in this process one shared Database per file, while an in-memory database is new
// for each call. The registry holds weak pointers, so a file closes when its last user lets go,
// and a later call opens it again.
std::shared_ptr<Database> open_shared_database(const ConnectionOptions &options) {
  if (options.path.empty() || options.path == ":memory:") return std::make_shared<Database>(options);
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<Database>> open_files;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(options.path, ec);
  // Made absolute and normalised, so "./a.db" and "a.db" meet in one entry; symbolic links are not
  // resolved. If the path cannot be made absolute, the text as given is the key.
  std::string key = ec ? options.path : absolute.lexically_normal().string();
  // Held until the new database is open, so two threads asking for one file cannot both open it.
  std::lock_guard<std::mutex> lock(registry_mutex);
  if (auto existing = open_files[key].lock()) {
    // Only these two options are compared; a different thread count or block size gets the
    // existing database unchanged.
    if (existing->options().read_only != options.read_only || existing->options().locked_down != options.locked_down)
      throw DatabaseError("database file " + key + " is already open with other options");
    return existing;
  }
  // Removes the entries of closed databases, including the empty one that open_files[key] may just
  // have created.
  for (auto it = open_files.begin(); it != open_files.end();) it = it->second.expired() ? open_files.erase(it) : std::next(it);
  auto db = std::make_shared<Database>(options);
  open_files[key] = db;
  return db;
}

// The destructor's body runs before the members go, so prepared statements are destroyed first,
// then the connection, and only then is the hold on the database dropped. in_transaction follows
// begin, commit and rollback; a BEGIN sent as plain SQL through query does not change it.
struct Connection::Impl {
  std::shared_ptr<Database> database;
  duckdb_connection con = nullptr;
  bool locked = false;
  bool in_transaction = false;
  std::unordered_map<std::string, duckdb_prepared_statement> prepared;
  ~Impl() {
    for (auto &[sql, stmt] : prepared) duckdb_api().duckdb_destroy_prepare(&stmt);
    if (con) duckdb_api().duckdb_disconnect(&con);
  }
  void connect() {
    if (duckdb_api().duckdb_connect(static_cast<duckdb_database>(database->handle()), &con) == DuckDBError)
      throw DatabaseError("cannot connect to DuckDB");
  }
};

Connection::Connection(const ConnectionOptions &options) : impl_(std::make_unique<Impl>()) {
  impl_->database = std::make_shared<Database>(options);
  impl_->connect();
  if (options.locked_down) {
    // Must come last: once locked, no SET can reopen access.
    execute("SET lock_configuration = true");
    impl_->locked = true;
  }
}

Connection::Connection(std::shared_ptr<Database> database) : impl_(std::make_unique<Impl>()) {
  if (!database) throw DatabaseError("no database to connect to");
  impl_->database = std::move(database);
  impl_->connect();
  impl_->locked = impl_->database->options().locked_down;
}

// Defined here, where Impl is a complete type, as destroying or replacing the owned Impl requires.
Connection::~Connection() = default;
Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;

bool Connection::locked_down() const { return impl_->locked; }

QueryResult Connection::query(const std::string &sql) {
  duckdb_result result;
  if (duckdb_api().duckdb_query(impl_->con, sql.c_str(), &result) == DuckDBError) throw_result_error(result, "DuckDB query failed");
  return read_result(result);
}

// Prepares each distinct SQL text once and keeps the statement for the life of the connection, so
// repeated calls skip the prepare step. Nothing is evicted from this cache, so changing values
// belong in params and not in the text.
QueryResult Connection::query(const std::string &sql, const std::vector<Value> &params) {
  duckdb_prepared_statement stmt = nullptr;
  auto found = impl_->prepared.find(sql);
  if (found != impl_->prepared.end()) {
    stmt = found->second;
  } else {
    if (duckdb_api().duckdb_prepare(impl_->con, sql.c_str(), &stmt) == DuckDBError) {
      const char *text = duckdb_api().duckdb_prepare_error(stmt);
      std::string message = text ? text : "DuckDB prepare failed";
      duckdb_api().duckdb_destroy_prepare(&stmt);
      throw DatabaseError(message);
    }
    impl_->prepared.emplace(sql, stmt);
  }
  if (duckdb_api().duckdb_nparams(stmt) != params.size())
    throw DatabaseError("statement expects " + std::to_string(duckdb_api().duckdb_nparams(stmt)) + " parameters, got " +
                        std::to_string(params.size()));
  // The statement may carry values from an earlier call, so they are cleared first.
  duckdb_api().duckdb_clear_bindings(stmt);
  for (size_t i = 0; i < params.size(); ++i) bind_value(stmt, i + 1, params[i]);
  duckdb_result result;
  if (duckdb_api().duckdb_execute_prepared(stmt, &result) == DuckDBError) throw_result_error(result, "DuckDB statement failed");
  return read_result(result);
}

namespace {

// One list element as a DuckDB value of its own kind; the list's element
// type then converts it as a cast would. Null when the kind has no form.
duckdb_value element_value(const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return duckdb_api().duckdb_create_null_value();
    case Value::Kind::Bool: return duckdb_api().duckdb_create_bool(v.as_bool());
    case Value::Kind::Int: return duckdb_api().duckdb_create_int64(v.as_int());
    case Value::Kind::Float: return duckdb_api().duckdb_create_double(v.as_float());
    case Value::Kind::String: {
      const std::string &s = v.as_string();
      return duckdb_api().duckdb_create_varchar_length(s.data(), s.size());
    }
    case Value::Kind::Uuid: {
      const std::string s = v.get<shared::Uuid>().str();
      return duckdb_api().duckdb_create_varchar_length(s.data(), s.size());
    }
    case Value::Kind::Timestamp: return duckdb_api().duckdb_create_timestamp(duckdb_timestamp{v.get<shared::Timestamp>().micros});
    default: return nullptr;
  }
}

// A list of scalars into a LIST column of `column_type`.
duckdb_state append_list(duckdb_appender appender, duckdb_logical_type column_type, const shared::ValueList &items) {
  if (duckdb_api().duckdb_get_type_id(column_type) != DUCKDB_TYPE_LIST) throw DatabaseError("a list value for a column that is no list");
  std::vector<duckdb_value> elements;
  elements.reserve(items.size());
  duckdb_logical_type child = duckdb_api().duckdb_list_type_child_type(column_type);
  duckdb_value list = nullptr;
  // Holds references, not copies, so it also sees the elements and the list created later. The
  // list value does not take over its elements, so both are destroyed, whichever step fails.
  struct Guard {
    std::vector<duckdb_value> &elements;
    duckdb_logical_type &child;
    duckdb_value &list;
    ~Guard() {
      for (duckdb_value &e : elements) duckdb_api().duckdb_destroy_value(&e);
      if (list) duckdb_api().duckdb_destroy_value(&list);
      duckdb_api().duckdb_destroy_logical_type(&child);
    }
  } guard{elements, child, list};
  for (const Value &item : items) {
    duckdb_value e = element_value(item);
    if (!e) throw DatabaseError("a list element of this kind cannot be appended");
    elements.push_back(e);
  }
  // DuckDB refuses a null element array, which an empty vector may give.
  duckdb_value none = nullptr;
  list = duckdb_api().duckdb_create_list_value(child, elements.empty() ? &none : elements.data(), elements.size());
  if (!list) throw DatabaseError("a list element does not convert to the column's element type");
  return duckdb_api().duckdb_append_value(appender, list);
}

// Fills the next column of the appender's current row, so calls must come in column order.
// column_type is needed only for lists; scalars go in as their own kind and the appender converts
// them to the column's type.
duckdb_state append_value(duckdb_appender appender, duckdb_logical_type column_type, const Value &v) {
  switch (v.kind()) {
    case Value::Kind::Null: return duckdb_api().duckdb_append_null(appender);
    case Value::Kind::Bool: return duckdb_api().duckdb_append_bool(appender, v.as_bool());
    case Value::Kind::Int: return duckdb_api().duckdb_append_int64(appender, v.as_int());
    case Value::Kind::Float: return duckdb_api().duckdb_append_double(appender, v.as_float());
    case Value::Kind::String: {
      const std::string &s = v.as_string();
      return duckdb_api().duckdb_append_varchar_length(appender, s.data(), s.size());
    }
    case Value::Kind::Uuid: {
      const std::string s = v.get<shared::Uuid>().str();
      return duckdb_api().duckdb_append_varchar_length(appender, s.data(), s.size());
    }
    case Value::Kind::Timestamp: return duckdb_api().duckdb_append_timestamp(appender, duckdb_timestamp{v.get<shared::Timestamp>().micros});
    case Value::Kind::List: return append_list(appender, column_type, v.as_list());
    default: throw DatabaseError("a value of this kind cannot be appended");
  }
}

// The appender's error, a violated constraint told apart as a statement's is.
DatabaseError appender_error(duckdb_appender appender, const char *fallback) {
  if (!appender) return DatabaseError(fallback);
  duckdb_error_data error = duckdb_api().duckdb_appender_error_data(appender);
  const char *text = error ? duckdb_api().duckdb_error_data_message(error) : nullptr;
  // An empty message counts as none. The text belongs to the error data, so it is copied before
  // that is destroyed.
  std::string message = text && *text ? text : fallback;
  const DatabaseErrorKind kind = error && duckdb_api().duckdb_error_data_error_type(error) == DUCKDB_ERROR_CONSTRAINT
                                     ? DatabaseErrorKind::Constraint
                                     : DatabaseErrorKind::Other;
  if (error) duckdb_api().duckdb_destroy_error_data(&error);
  return DatabaseError(message, kind);
}

}  // namespace

void Connection::append_rows(const std::string &schema, const std::string &table,
                             const std::vector<std::vector<Value>> &rows) {
  // Destroying an appender flushes what it holds, so a failure half-way is
  // undone by the transaction around it (the caller's, or one of its own).
  const bool own_transaction = !impl_->in_transaction;
  if (own_transaction) begin();
  try {
    // The appender is destroyed while an exception leaves this call, so its flush has already
    // happened when the rollback undoes it.
    append_in_transaction(schema, table, rows);
  } catch (...) {
    // Inside a caller's transaction nothing is rolled back here; the caller must do it, as some
    // rows may have been written.
    if (own_transaction) rollback();
    throw;
  }
  // Outside the try, since commit cleans up after its own failure.
  if (own_transaction) commit();
}

// Sends the rows through one appender, value by value in column order, and stops at the first
// error. It must run inside a transaction, which append_rows sees to, because an error can leave
// earlier rows written.
void Connection::append_in_transaction(const std::string &schema, const std::string &table,
                                       const std::vector<std::vector<Value>> &rows) {
  duckdb_appender appender = nullptr;
  struct Guard {
    duckdb_appender &a;
    ~Guard() {
      if (a) duckdb_api().duckdb_appender_destroy(&a);
    }
  } guard{appender};
  if (duckdb_api().duckdb_appender_create(impl_->con, schema.c_str(), table.c_str(), &appender) == DuckDBError)
    throw appender_error(appender, "cannot create an appender");
  const idx_t columns = duckdb_api().duckdb_appender_column_count(appender);
  std::vector<duckdb_logical_type> types(columns, nullptr);
  struct TypesGuard {
    std::vector<duckdb_logical_type> &types;
    ~TypesGuard() {
      for (auto &t : types)
        if (t) duckdb_api().duckdb_destroy_logical_type(&t);
    }
  } types_guard{types};
  for (idx_t c = 0; c < columns; ++c) types[c] = duckdb_api().duckdb_appender_column_type(appender, c);
  for (const auto &row : rows) {
    if (row.size() != columns)
      throw DatabaseError("a row of " + std::to_string(row.size()) + " values for a table of " +
                          std::to_string(columns) + " columns");
    for (idx_t c = 0; c < columns; ++c)
      if (append_value(appender, types[c], row[c]) == DuckDBError)
        throw appender_error(appender, "cannot append a value");
    if (duckdb_api().duckdb_appender_end_row(appender) == DuckDBError) throw appender_error(appender, "cannot end a row");
  }
  // Closed explicitly because an error of the final flush, such as a violated constraint, can be
  // reported here but not from the guard's destructor.
  if (duckdb_api().duckdb_appender_close(appender) == DuckDBError) throw appender_error(appender, "cannot flush the rows");
}

// The flag is set only once the statement has succeeded, so a failed BEGIN leaves nothing for
// rollback to do.
void Connection::begin() {
  execute("BEGIN TRANSACTION");
  impl_->in_transaction = true;
}

void Connection::commit() {
  // Cleared first because a failed COMMIT is followed by its own ROLLBACK below, so a later call
  // of rollback does nothing.
  impl_->in_transaction = false;
  try {
    execute("COMMIT");
  } catch (const DatabaseError &) {
    // DuckDB leaves a failed commit's transaction open until rolled back.
    duckdb_result result;
    // Sent directly rather than through execute, so that a failure here cannot replace the commit
    // error rethrown below. The result is destroyed in both branches, as a failed query fills it
    // too.
    if (duckdb_api().duckdb_query(impl_->con, "ROLLBACK", &result) != DuckDBError) duckdb_api().duckdb_destroy_result(&result);
    else duckdb_api().duckdb_destroy_result(&result);
    throw;
  }
}

void Connection::rollback() {
  if (!impl_->in_transaction) return;
  impl_->in_transaction = false;
  execute("ROLLBACK");
}

bool Connection::in_transaction() const { return impl_->in_transaction; }

// Loads the DuckDB library if this is its first use, so even this call can raise DatabaseError.
std::string duckdb_library_version() { return duckdb_api().duckdb_library_version(); }

}  // namespace tarnwick::db
