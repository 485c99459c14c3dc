#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QSet>

namespace kivra {

// The marked rows of a grid: bookmarks in the order they were marked, each at most once.
class MarkList {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    // The bookmark at index (0 is the first marked); -1 outside.
    dao::Bookmark item(int index) const { return index >= 0 && index < count() ? m_items[index] : -1; }
    bool contains(dao::Bookmark bookmark) const { return m_index.contains(bookmark); }
    int indexOf(dao::Bookmark bookmark) const;
    // False when the bookmark was already marked: the list stays as it was.
    bool add(dao::Bookmark bookmark);
    void removeAt(int index);
    bool remove(dao::Bookmark bookmark);
    void clear();
    const QList<dao::Bookmark>& items() const { return m_items; }

private:
    QList<dao::Bookmark> m_items;
    QSet<dao::Bookmark> m_index;
};

} // namespace kivra
