// A dynamic_cast that remembers, per thread and per run-time class, where
// the target sub-object sits. Every node of a parse goes through a few
// casts (the walk, the tree adapter, the listener's handlers), and across
// the runtime library a cast compares type names: for a given complete
// class the offset of a base sub-object never changes, so it is worked out
// once and reused.
#pragma once

#include <cstddef>
#include <typeinfo>
#include <unordered_map>

namespace tarnwick::parser {

template <class To, class From>
const To *node_cast(const From *p) {
  if (p == nullptr) return nullptr;
  struct Entry {
    std::ptrdiff_t offset;
    bool is_target;
  };
  // Casts come in runs of one class (a parse's nodes are mostly of one):
  // the last class answered is checked before the table. The table is
  // declared where it is read, so a cast of the last class does not pass
  // its first-use check.
  thread_local const std::type_info *last_type = nullptr;
  thread_local Entry last{0, false};
  const std::type_info *type = &typeid(*p);
  if (type != last_type) {
    thread_local std::unordered_map<const std::type_info *, Entry> known;
    auto it = known.find(type);
    if (it == known.end()) {
      const To *cast = dynamic_cast<const To *>(p);
      Entry e{cast ? reinterpret_cast<const char *>(cast) - reinterpret_cast<const char *>(p) : 0, cast != nullptr};
      it = known.emplace(type, e).first;
    }
    last_type = type;
    last = it->second;
  }
  if (!last.is_target) return nullptr;
  return reinterpret_cast<const To *>(reinterpret_cast<const char *>(p) + last.offset);
}

template <class To, class From>
To *node_cast(From *p) {
  return const_cast<To *>(node_cast<To>(static_cast<const From *>(p)));
}

}  // namespace tarnwick::parser
