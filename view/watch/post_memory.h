// Where the directory watch's one post to the I/O thread lives: in memory of
// the watch's own while no other post is on its way, so that following the
// page allocates nothing per change; on the heap otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace view {

// Room for the one post on its way to the I/O thread. It is taken on the
// watch's thread and given back on the I/O thread before the post runs.
class PostMemory {
public:
    void* Take(std::size_t size) {
        if (size <= sizeof storage_ && !in_use_.exchange(true)) return storage_;
        return ::operator new(size);
    }
    void Give(void* block) {
        if (block == storage_)
            in_use_.store(false);
        else
            ::operator delete(block);
    }

private:
    alignas(std::max_align_t) unsigned char storage_[256];
    std::atomic<bool> in_use_{false};
};

template <typename T>
struct PostAllocator {
    using value_type = T;
    explicit PostAllocator(PostMemory* memory) : memory(memory) {}
    template <typename U>
    PostAllocator(const PostAllocator<U>& other) : memory(other.memory) {}
    T* allocate(std::size_t count) { return static_cast<T*>(memory->Take(sizeof(T) * count)); }
    void deallocate(T* block, std::size_t) { memory->Give(block); }
    template <typename U>
    bool operator==(const PostAllocator<U>& other) const {
        return memory == other.memory;
    }
    template <typename U>
    bool operator!=(const PostAllocator<U>& other) const {
        return memory != other.memory;
    }
    PostMemory* memory;
};

}  // namespace view
