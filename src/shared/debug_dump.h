// Local debug dump: with ENV=local and the request's debug flag on, every
// entry of the request's output record is written to its own numbered file
// under /code/logs/request_<UTC time>/<first>-<last>.<namespace>/, with a
// text and a JSON rewrite summary per namespace. Otherwise nothing happens.
//
// Namespaces and entry names are made into single safe file-name
// components ("/", "\" and NUL become "_", names of dots only are prefixed,
// overlong names are shortened with a hash), so every file of a dump stays
// inside its dump directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick::shared {

inline constexpr const char *kDebugDumpBase = "/code/logs/";

void write_output_to_files_if_local(bool debug_mode = false);

// The dump itself, into `base` (tests pass a temporary directory). Returns
// the dump directory (which exists only if something was written).
std::filesystem::path write_output_to_files(const std::filesystem::path &base);

// One file-name component made from a namespace or entry name.
std::string safe_file_component(std::string_view name);

}  // namespace tarnwick::shared
