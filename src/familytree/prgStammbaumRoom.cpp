/*
 * Gets and returns large arrays' memory as private anonymous mappings.
 */
#include "familytree/prgStammbaumRoom.h"

#include <sys/mman.h>

namespace kivra {

// Zero bytes also throws, as mmap rejects an empty length.
void* takeOwnRoom(std::size_t bytes) {
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    return data;
}

// Nothing here records the length, so the caller must.
void giveBackOwnRoom(void* data, std::size_t bytes) noexcept {
    ::munmap(data, bytes);
}

} // namespace kivra
