/*
 * Keeps the marks in a list for their order and in a set for quick lookup; every change updates
 * both, so they hold the same bookmarks.
 */
#include "platform/grid/MarkList.h"

namespace kivra {

int MarkList::indexOf(dao::Bookmark bookmark) const {
    // Only a marked bookmark costs a walk through the list.
    return m_index.contains(bookmark) ? static_cast<int>(m_items.indexOf(bookmark)) : -1;
}

bool MarkList::add(dao::Bookmark bookmark) {
    if (m_index.contains(bookmark)) return false;
    m_items.append(bookmark);
    m_index.insert(bookmark);
    return true;
}

void MarkList::removeAt(int index) {
    if (index < 0 || index >= count()) return;
    // Before the list's removal, which would shift another bookmark to this index.
    m_index.remove(m_items[index]);
    m_items.removeAt(index);
}

bool MarkList::remove(dao::Bookmark bookmark) {
    const int at = indexOf(bookmark);
    if (at < 0) return false;
    removeAt(at);
    return true;
}

void MarkList::clear() {
    m_items.clear();
    m_index.clear();
}

} // namespace kivra
