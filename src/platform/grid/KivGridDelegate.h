#pragma once

#include <QStyledItemDelegate>

namespace kivra {

class KivGridView;

// Paints the cells of a KivGridView (and of its fixed columns' view) in the style the grid
// works out for each cell: background, text colour, bold and italic, alignment, and the lines
// between rows and columns. Texts are drawn as plain text.
class KivGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KivGridDelegate(KivGridView* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Wide enough for the text as painted: in the cell's own font, bold in a bold row.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    KivGridView* m_grid;
};

} // namespace kivra
