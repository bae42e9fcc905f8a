// A documentation tree in a fresh temporary folder, removed afterwards.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tarnwick::registry::docs::testing {

// Creates a uniquely named folder, fills it on request and deletes it with everything inside on
// destruction. Paths returned by write and mkdir are therefore valid only while the object lives.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw_docs_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer.
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempTree() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree &) = delete;
  TempTree &operator=(const TempTree &) = delete;

  const std::filesystem::path &root() const { return root_; }
  // Writes `content` at `rel` below the root, creating folders.
  std::filesystem::path write(std::string_view rel, std::string_view content) const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the contents are on file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path mkdir(std::string_view rel) const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace tarnwick::registry::docs::testing
