# Batched compilation: tw_unity(<target>) replaces the target's own .cpp
# files by batch files of TW_UNITY_BATCH sources each, one translation unit
# per batch, so that the standard library, the engine's headers and the
# third-party headers are parsed once per batch rather than once per source.
#
# - Batches never cross a folder: a file added to a folder reshuffles only
#   that folder's batches, and a one-file change recompiles one batch.
# - The batch files live in <build>/unity/<target>/ and include their sources
#   by paths relative to that folder (CMake's own UNITY_BUILD writes absolute
#   paths), so that another clone's build of the same tree hits the compiler
#   cache (base_dir) as well as it does without batching.
# - A source that cannot share a translation unit with its neighbours (a
#   helper of the same name in an anonymous namespace, a file-wide using
#   directive, a macro) is listed in TW_UNITY_SKIP by its path from the
#   repository root and compiles alone; so is a source with compile options
#   of its own, and anything generated in the build tree.
# TW_UNITY=OFF compiles every source on its own again.
option(TW_UNITY "Compile each folder's sources in batches, one translation unit per batch" ON)
set(TW_UNITY_BATCH 8 CACHE STRING "Number of sources per batch translation unit")

# Set TW_UNITY_ROOT (the repository root) before including this file.
if(NOT TW_UNITY_ROOT)
  set(TW_UNITY_ROOT ${CMAKE_SOURCE_DIR})
endif()

set(TW_UNITY_APART
  python/bindings/components_features.cpp
  python/bindings/components_meta.cpp
  python/bindings/datamodel_records.cpp
  python/bindings/parser.cpp
  src/components/actions/show_rows.cpp
  src/components/orchestrator/hybrid_rewriter.cpp
  src/components/orchestrator/request_entry.cpp
  src/components/parser/antlr/lorvask/calls/casts.cpp
  src/components/registry/docs/registry.cpp
  src/components/registry/dunvell/postgres_registry_store.cpp
  src/components/translator/dependencies_closure.cpp
  src/components/translator/format/format_query.cpp
  src/components/translator/format/helpers.cpp
  src/components/translator/functions/corvex/row.cpp
  src/components/translator/functions/sql/array_building.cpp
  src/components/translator/functions/sql/bitwise.cpp
  src/components/translator/functions/sql/core.cpp
  src/components/translator/functions/testing/example_runner.cpp
  src/components/translator/namespaces_resolver.cpp
  src/components/translator/query/layer_writers.cpp
  src/components/translator/query/plan_stage.cpp
  src/components/translator/query_sql/array_merge_join.cpp
  src/components/translator/query_sql/register_row_layers.cpp
  src/components/translator/rewrites/variant_walk.cpp
  src/native/ast/error_listener.cpp
  src/shared/debug_dump.cpp
  src/shared/unicode_tables.cpp
  tests/cpp/actions/main_road_test.cpp
  tests/cpp/datamodel/feature_refs_and_loads_test.cpp
  tests/cpp/feature_extraction/construction_test.cpp
  tests/cpp/function_library/core_constructs_test.cpp
  tests/cpp/function_library/function_library_test.cpp
  tests/cpp/function_library/regexp_language_params_test.cpp
  tests/cpp/inference_composite/merge_carry_scd_test.cpp
  tests/cpp/inference_rules/comparison_test.cpp
  tests/cpp/listener/identifiers_literals_test.cpp
  tests/cpp/query_transforms/transform_u_test.cpp
  tests/cpp/rewrites/eval_const_test.cpp
)
set(TW_UNITY_ALONE
  python/bindings/components_inference.cpp
  python/bindings/components_layers.cpp
  python/bindings/components_query_intermediary.cpp
  python/bindings/template.cpp
  python/bindings/translator_antlr.cpp
  python/bindings/translator_format.cpp
  python/bindings/translator_rewrite_variants.cpp
  python/bindings/translator_rewrites.cpp
  src/components/actions/wenvold.cpp
  src/components/actions/wenvold_definition_data.cpp
  src/components/orchestrator/query_mode.cpp
  src/components/parser/antlr/lorvask/calls/concat_position.cpp
  src/components/parser/antlr/lorvask/calls/variadic.cpp
  src/components/translator/format/jexpr_format.cpp
  src/components/translator/format/transform_and_meta_calls.cpp
  src/components/translator/functions/corvex/source.cpp
  src/components/translator/functions/sql/array_numeric.cpp
  src/components/translator/functions/sql/array_search.cpp
  src/components/translator/functions/sql/array_sets.cpp
  src/components/translator/functions/sql/array_slicing.cpp
  src/components/translator/functions/sql/comparison.cpp
  src/components/translator/functions/sql/conditional.cpp
  src/components/translator/functions/sql/json.cpp
  src/components/translator/functions/sql/logical.cpp
  src/components/translator/functions/sql/math.cpp
  src/components/translator/functions/sql/regexp.cpp
  src/components/translator/functions/sql/string.cpp
  src/components/translator/query_sql/extend.cpp
  src/components/translator/query_sql/final.cpp
  src/components/translator/query_sql/standard.cpp
  src/components/translator/query_sql/transform_u.cpp
  src/native/ast/parse_driver.cpp
  src/native/ast/parse_listeners.cpp
  src/native/ast/prediction.cpp
  tests/cpp/actions/static_data_test.cpp
  tests/cpp/feature_extraction/literals_test.cpp
  tests/cpp/function_library/string_test.cpp
  tests/cpp/inference_composite/text_driven_test.cpp
  tests/cpp/inference_rules/simple_conditional_test.cpp
  tests/cpp/listener/operators_predicates_test.cpp
  tests/cpp/rewrites/external_test.cpp
  tests/cpp/rewrites/related_test.cpp
  tests/cpp/rewrites/tables_test.cpp
)

function(tw_unity target)
  if(NOT TW_UNITY OR TW_UNITY_BATCH LESS 2)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(out ${CMAKE_BINARY_DIR}/unity/${target})
  set(kept)
  set(keys)
  set(batch_files)
  foreach(src ${sources})
    if(NOT IS_ABSOLUTE "${src}")
      set(src ${target_dir}/${src})
    endif()
    cmake_path(NORMAL_PATH src)
    get_source_file_property(options ${src} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(defines ${src} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    file(RELATIVE_PATH rel ${TW_UNITY_ROOT} ${src})
    if(NOT src MATCHES "\\.cpp$" OR rel MATCHES "^\\.\\./" OR src MATCHES "^${CMAKE_BINARY_DIR}/"
       OR options OR defines OR rel IN_LIST TW_UNITY_ALONE)
      list(APPEND kept ${src})
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" key)
    if(rel IN_LIST TW_UNITY_APART)
      string(APPEND key "_apart")
    endif()
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(group_${key})
    endif()
    list(APPEND group_${key} ${src})
  endforeach()
  foreach(key ${keys})
    set(group ${group_${key}})
    list(SORT group)
    list(LENGTH group count)
    if(count LESS 2)
      list(APPEND kept ${group})
      continue()
    endif()
    # Even batches: 9 files at 8 a batch make batches of 5 and 4, not 8 and 1.
    math(EXPR batches "(${count} + ${TW_UNITY_BATCH} - 1) / ${TW_UNITY_BATCH}")
    math(EXPR per "(${count} + ${batches} - 1) / ${batches}")
    set(index 0)
    set(batch 0)
    set(content "")
    foreach(src ${group})
      file(RELATIVE_PATH rel ${out} ${src})
      string(APPEND content "#include \"${rel}\"\n")
      math(EXPR index "${index} + 1")
      if(index EQUAL per)
        set(file ${out}/${key}_${batch}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
        list(APPEND kept ${file})
        list(APPEND batch_files ${file})
        math(EXPR batch "${batch} + 1")
        set(index 0)
        set(content "")
      endif()
    endforeach()
    if(index GREATER 0)
      set(file ${out}/${key}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      list(APPEND kept ${file})
      list(APPEND batch_files ${file})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  # g++ takes a batch's sources for headers and warns about their classes
  # that hold a member or base from an anonymous namespace, which is fine in
  # a source file of its own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND batch_files)
    set_property(SOURCE ${batch_files} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                 -Wno-subobject-linkage)
  endif()
endfunction()
