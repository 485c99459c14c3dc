#pragma once

// Rooms of their own from the system for the large arrays of a pass, past the C library's heap.
//
// The C library gives a large allocation a mapping of its own, but once such a room is freed it
// raises the size from which it does so to that room's size. A pass over a million persons frees
// arrays of megabytes after reading the families; from then on the pass's medium allocations (a
// batch's records, a few hundred kilobytes, freed on the writers' threads) would come from the
// heap and leave holes there that grow with the table. The arrays below take their rooms from
// the system themselves and give them back to it, so that the heap never sees them and its
// sizes stay where they started.

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace kivra {

// From this size on an array takes a room of its own: the size from which the C library does so
// at its start. Smaller ones come from the heap as usual, where they never move that size.
inline constexpr std::size_t ownRoomFrom = 128 * 1024;

// A room of bytes straight from the system, zero-filled; throws std::bad_alloc when there is
// none. Given back with giveBackOwnRoom and the same size.
void* takeOwnRoom(std::size_t bytes);
void giveBackOwnRoom(void* data, std::size_t bytes) noexcept;

// One room of its own, held for the owner's lifetime (moved, never copied).
class OwnRoom {
public:
    explicit OwnRoom(std::size_t bytes) : m_data(takeOwnRoom(bytes)), m_bytes(bytes) {}
    ~OwnRoom() {
        if (m_data) giveBackOwnRoom(m_data, m_bytes);
    }
    OwnRoom(OwnRoom&& other) noexcept : m_data(other.m_data), m_bytes(other.m_bytes) {
        other.m_data = nullptr;
    }
    OwnRoom(const OwnRoom&) = delete;
    OwnRoom& operator=(const OwnRoom&) = delete;
    OwnRoom& operator=(OwnRoom&&) = delete;
    void* data() const { return m_data; }
    std::size_t bytes() const { return m_bytes; }

private:
    void* m_data = nullptr;
    std::size_t m_bytes = 0;
};

// The allocator of such arrays: from ownRoomFrom bytes on a room of its own, below that the
// standard allocator. Stateless: any two are equal, so arrays move between each other freely.
template <class T> struct OwnRoomAllocator {
    using value_type = T;
    OwnRoomAllocator() noexcept = default;
    template <class U> OwnRoomAllocator(const OwnRoomAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) < ownRoomFrom) return std::allocator<T>().allocate(n);
        static_assert(alignof(T) <= 4096, "a room of its own is aligned to a page");
        return static_cast<T*>(takeOwnRoom(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < ownRoomFrom)
            std::allocator<T>().deallocate(p, n);
        else
            giveBackOwnRoom(p, n * sizeof(T));
    }
    template <class U> bool operator==(const OwnRoomAllocator<U>&) const noexcept { return true; }
};

// An array whose rooms, once large, are its own.
template <class T> using RoomVector = std::vector<T, OwnRoomAllocator<T>>;

} // namespace kivra
