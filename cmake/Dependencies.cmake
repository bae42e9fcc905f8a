# Third-party libraries: Debian packages found by CMake, DuckDB from .deps
# (fetched by scripts/setup).
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CLI11 REQUIRED)
find_package(ZLIB REQUIRED)
# libpq, the PostgreSQL client library of the server registry store (Debian libpq-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)

set(TW_DUCKDB_DIR ${CMAKE_SOURCE_DIR}/.deps/duckdb CACHE PATH "Folder holding lib/libduckdb.so and include/duckdb.h")
if(NOT EXISTS ${TW_DUCKDB_DIR}/lib/libduckdb.so OR NOT EXISTS ${TW_DUCKDB_DIR}/include/duckdb.h)
  message(FATAL_ERROR "DuckDB not found in ${TW_DUCKDB_DIR}: run scripts/setup first")
endif()
add_library(tw::duckdb SHARED IMPORTED GLOBAL)
set_target_properties(tw::duckdb PROPERTIES
  IMPORTED_LOCATION ${TW_DUCKDB_DIR}/lib/libduckdb.so
  IMPORTED_NO_SONAME TRUE
  INTERFACE_INCLUDE_DIRECTORIES ${TW_DUCKDB_DIR}/include)
# Executables and the Python module find libduckdb.so through their rpath.
set(CMAKE_BUILD_RPATH ${TW_DUCKDB_DIR}/lib)
set(CMAKE_INSTALL_RPATH ${TW_DUCKDB_DIR}/lib)

if(TW_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TW_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(TW_PYTHON)
  # The tests run on Debian's interpreter, not on whatever python3 is first on PATH.
  if(EXISTS /usr/bin/python3 AND NOT Python3_EXECUTABLE)
    set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Python interpreter")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
  set(PYBIND11_PYTHON_VERSION ${Python3_VERSION})
  find_package(pybind11 REQUIRED CONFIG)
endif()
