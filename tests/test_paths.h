// Where a test program finds its data (TW_TEST_DATA_DIR) and its build tree
// (TW_BUILD_DIR). The absolute paths are compiled into one small generated
// source per program (<build>/unity/<program>/test_paths.cpp) rather than
// into every source that names them, so that another clone's build of the
// tests still hits the compiler cache. Included into every test source by
// the build.
#pragma once

const char *tw_test_data_dir();
const char *tw_build_dir();
