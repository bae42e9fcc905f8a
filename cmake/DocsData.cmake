# The packaged documentation data: `corvex docs build` turns docs/website
# into data/docs_data.json.gz beside the CLI, and the file is copied beside
# the Python module, where the engine looks for it.
file(GLOB_RECURSE TW_DOCS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/website/authored/*)
set(TW_DOCS_DATA_CLI ${CMAKE_BINARY_DIR}/bin/data/docs_data.json.gz)
add_custom_command(OUTPUT ${TW_DOCS_DATA_CLI}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:corvex> docs build --root ${CMAKE_SOURCE_DIR}/docs/website --out ${TW_DOCS_DATA_CLI}
  DEPENDS corvex ${TW_DOCS_SOURCES}
  COMMENT "Building the packaged documentation data"
  VERBATIM)
set(TW_DOCS_DATA_OUTPUTS ${TW_DOCS_DATA_CLI})
# Copies of the file beside the other binaries that hold the engine: the
# Python module, and, with the layers linked as shared libraries, the build
# directory itself, where their code lies.
set(TW_DOCS_DATA_COPIES)
if(TW_PYTHON)
  list(APPEND TW_DOCS_DATA_COPIES ${CMAKE_BINARY_DIR}/python/tarnwick/data/docs_data.json.gz)
endif()
if(TW_LAYER_KIND STREQUAL "SHARED")
  list(APPEND TW_DOCS_DATA_COPIES ${CMAKE_BINARY_DIR}/data/docs_data.json.gz)
endif()
foreach(copy ${TW_DOCS_DATA_COPIES})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy ${TW_DOCS_DATA_CLI} ${copy}
    DEPENDS ${TW_DOCS_DATA_CLI}
    VERBATIM)
  list(APPEND TW_DOCS_DATA_OUTPUTS ${copy})
endforeach()
add_custom_target(tarnwick_docs_data ALL DEPENDS ${TW_DOCS_DATA_OUTPUTS})
