// The DuckDB C API, loaded when a database is first opened rather than when
// the process starts: linking the library costs every process tens of
// thousands of symbol relocations, and most requests (a translation, a
// FORMAT) never open a database. The functions the engine calls are one
// table, resolved together on first use.
#pragma once

#include <duckdb.h>

namespace tarnwick::db {

// clang-format off
#define TW_DUCKDB_FUNCTIONS(X) \
  X(duckdb_append_bool) \
  X(duckdb_append_double) \
  X(duckdb_append_int64) \
  X(duckdb_append_null) \
  X(duckdb_append_timestamp) \
  X(duckdb_append_value) \
  X(duckdb_append_varchar_length) \
  X(duckdb_appender_close) \
  X(duckdb_appender_column_count) \
  X(duckdb_appender_column_type) \
  X(duckdb_appender_create) \
  X(duckdb_appender_destroy) \
  X(duckdb_appender_end_row) \
  X(duckdb_appender_error_data) \
  X(duckdb_array_type_array_size) \
  X(duckdb_array_type_child_type) \
  X(duckdb_array_vector_get_child) \
  X(duckdb_bind_boolean) \
  X(duckdb_bind_double) \
  X(duckdb_bind_int64) \
  X(duckdb_bind_null) \
  X(duckdb_bind_timestamp) \
  X(duckdb_bind_varchar_length) \
  X(duckdb_clear_bindings) \
  X(duckdb_close) \
  X(duckdb_column_count) \
  X(duckdb_column_logical_type) \
  X(duckdb_column_name) \
  X(duckdb_connect) \
  X(duckdb_create_bool) \
  X(duckdb_create_config) \
  X(duckdb_create_double) \
  X(duckdb_create_int64) \
  X(duckdb_create_list_value) \
  X(duckdb_create_null_value) \
  X(duckdb_create_timestamp) \
  X(duckdb_create_varchar_length) \
  X(duckdb_data_chunk_get_size) \
  X(duckdb_data_chunk_get_vector) \
  X(duckdb_decimal_internal_type) \
  X(duckdb_decimal_scale) \
  X(duckdb_decimal_width) \
  X(duckdb_destroy_config) \
  X(duckdb_destroy_data_chunk) \
  X(duckdb_destroy_error_data) \
  X(duckdb_destroy_logical_type) \
  X(duckdb_destroy_prepare) \
  X(duckdb_destroy_result) \
  X(duckdb_destroy_value) \
  X(duckdb_disconnect) \
  X(duckdb_enum_dictionary_value) \
  X(duckdb_enum_internal_type) \
  X(duckdb_error_data_error_type) \
  X(duckdb_error_data_message) \
  X(duckdb_execute_prepared) \
  X(duckdb_fetch_chunk) \
  X(duckdb_free) \
  X(duckdb_get_type_id) \
  X(duckdb_library_version) \
  X(duckdb_list_type_child_type) \
  X(duckdb_list_vector_get_child) \
  X(duckdb_map_type_key_type) \
  X(duckdb_map_type_value_type) \
  X(duckdb_nparams) \
  X(duckdb_open_ext) \
  X(duckdb_prepare) \
  X(duckdb_prepare_error) \
  X(duckdb_query) \
  X(duckdb_result_error) \
  X(duckdb_result_error_type) \
  X(duckdb_set_config) \
  X(duckdb_string_t_data) \
  X(duckdb_string_t_length) \
  X(duckdb_struct_type_child_count) \
  X(duckdb_struct_type_child_name) \
  X(duckdb_struct_type_child_type) \
  X(duckdb_struct_vector_get_child) \
  X(duckdb_validity_row_is_valid) \
  X(duckdb_vector_get_data) \
  X(duckdb_vector_get_validity) \

// clang-format on

struct DuckDbApi {
#define TW_DUCKDB_MEMBER(name) decltype(&::name) name = nullptr;
  TW_DUCKDB_FUNCTIONS(TW_DUCKDB_MEMBER)
#undef TW_DUCKDB_MEMBER
};

// The table, loading the library on the first call (thread-safe). A library
// that cannot be loaded, or lacks one of the functions, raises DatabaseError
// naming it; the next call tries again.
const DuckDbApi &duckdb_api();

// Whether the library has been loaded in this process.
bool duckdb_api_loaded();

}  // namespace tarnwick::db
