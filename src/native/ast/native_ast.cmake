# AST builder of the native parser: the node-schema table and child
# extractors are written at build time from the generated parser header
# (tools/gen_node_schema.py); the hand-written sources under ast/ reach
# tarnwick_native through the folder glob of the parent list file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TW_NODE_SCHEMA_TOOL ${CMAKE_CURRENT_LIST_DIR}/../tools/gen_node_schema.py)
set(TW_NODE_SCHEMA_CPP ${TW_GENERATED_DIR}/node_schema_table.cpp)
add_custom_command(
  OUTPUT ${TW_NODE_SCHEMA_CPP}
  COMMAND ${Python3_EXECUTABLE} ${TW_NODE_SCHEMA_TOOL} ${TW_GENERATED_DIR}/CorvexParser.h ${TW_NODE_SCHEMA_CPP}
  DEPENDS ${TW_GENERATED_DIR}/CorvexParser.h ${TW_NODE_SCHEMA_TOOL}
  COMMENT "Generating the node-schema table"
  VERBATIM)
target_sources(tarnwick_native PRIVATE ${TW_NODE_SCHEMA_CPP})
set_source_files_properties(${TW_NODE_SCHEMA_CPP} PROPERTIES
  COMPILE_OPTIONS "-Wno-overloaded-virtual;-Wno-attributes")
# The runtime headers re-declare exported classes, which g++ warns about.
target_compile_options(tarnwick_native PRIVATE -Wno-attributes)
