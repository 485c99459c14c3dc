#include "platform/grid/KivGridDelegate.h"

#include "platform/grid/KivGridView.h"

#include <QPainter>

namespace kivra {

KivGridDelegate::KivGridDelegate(KivGridView* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void KivGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const int row = index.row();
    const int column = index.column();
    const GridTableModel::Painting painting(m_grid->rows());
    const GridStyle style = m_grid->cellStyle(row, column);
    painter->save();
    const QRect r = option.rect;
    painter->fillRect(r, style.background.value_or(option.palette.color(QPalette::Base)));
    painter->setFont(m_grid->cellFont(row, column));
    painter->setPen(style.foreground.value_or(option.palette.color(QPalette::Text)));
    const KivGridColumn& c = m_grid->column(column);
    const QRect textRect = r.adjusted(3, 0, -3, 0);
    const QString text = m_grid->cellText(row, column);
    painter->setClipRect(r);
    painter->drawText(textRect, static_cast<int>((c.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                      text);
    painter->setClipping(false);
    // Lines: right of the column by its divider (the grid's when it has none of its own),
    // below the row by the grid's row divider.
    const int divider = c.dividerStyle < 0 ? 1 : c.dividerStyle;
    const QColor light(0xC0, 0xC0, 0xC0);
    const QColor plain = option.palette.color(QPalette::Mid);
    if (divider != 0) {
        painter->setPen(divider == 6 ? light : plain);
        painter->drawLine(r.topRight(), r.bottomRight());
    }
    if (m_grid->rowDividerStyle() != 0) {
        painter->setPen(m_grid->rowDividerStyle() == 6 ? light : plain);
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    }
    if ((m_grid->marqueeStyle() == 3 || m_grid->marqueeStyle() == 4) && row == m_grid->currentIndex().row()) {
        // The current row is what a command acts on: a dotted frame shows it also where its
        // colours are those of any row (a list that shows only its marks).
        painter->setPen(
            QPen(style.foreground.value_or(option.palette.color(QPalette::Text)), 1, Qt::DotLine));
        const QRect f = r.adjusted(0, 0, -1, -1);
        painter->drawLine(f.topLeft(), f.topRight());
        painter->drawLine(f.bottomLeft(), f.bottomRight());
        if (m_grid->isEdgeColumn(column, true)) painter->drawLine(f.topLeft(), f.bottomLeft());
        if (m_grid->isEdgeColumn(column, false)) painter->drawLine(f.topRight(), f.bottomRight());
    }
    if (m_grid->marqueeStyle() != 3 && m_grid->marqueeStyle() != 4 && m_grid->marqueeStyle() != 5 &&
        m_grid->marqueeStyle() != 2 && index == m_grid->currentIndex()) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1,
                             m_grid->marqueeStyle() == 0 ? Qt::DotLine : Qt::SolidLine));
        painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize KivGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QFont font = option.font;
    m_grid->cellStyle(index.row(), index.column()).applyToFont(font);
    // The text stands 3 pixels in from either side, as paint draws it; one more for the divider.
    const int width = QFontMetrics(font).horizontalAdvance(m_grid->cellText(index.row(), index.column())) + 7;
    size.setWidth(qMax(size.width(), width));
    return size;
}

} // namespace kivra
