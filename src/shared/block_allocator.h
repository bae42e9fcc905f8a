// An allocator for objects made and released by the thousand, all of one
// size (parse nodes, feature records): a released block goes on a free list
// of its thread and the next object of that size made there reuses it, at
// the cost of a push and a pop instead of the general allocator's bins.
// Blocks are plain operator-new memory, so an object released on another
// thread than the one that made it is fine. Each thread keeps at most
// `Kept` free blocks of each type; the rest go back to operator delete.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tarnwick::shared {

template <class T, size_t Kept = 4096>
struct BlockAllocator {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = BlockAllocator<U, Kept>;
  };
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U, Kept> &) {}

  // A block released while its thread is being torn down (after the list
  // went) is freed directly.
  static bool &list_gone() {
    thread_local bool gone = false;
    return gone;
  }
  struct FreeList {
    std::vector<void *> blocks;
    ~FreeList() {
      for (void *b : blocks) ::operator delete(b);
      list_gone() = true;
    }
  };
  static FreeList *free_list() {
    if (list_gone()) return nullptr;
    thread_local FreeList list;
    return &list;
  }

  T *allocate(size_t n) {
    FreeList *list = n == 1 ? free_list() : nullptr;
    if (list != nullptr && !list->blocks.empty()) {
      void *b = list->blocks.back();
      list->blocks.pop_back();
      return static_cast<T *>(b);
    }
    return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  void deallocate(T *p, size_t n) {
    FreeList *list = n == 1 ? free_list() : nullptr;
    if (list != nullptr && list->blocks.size() < Kept) {
      list->blocks.push_back(p);
      return;
    }
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const BlockAllocator<U, Kept> &) const {
    return true;
  }
};

}  // namespace tarnwick::shared
