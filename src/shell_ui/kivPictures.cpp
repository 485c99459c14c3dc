/*
 * Draws the program's icon and the toolbar pictures in code instead of loading image files.
 * toolbarIcon() gets a drawing function for its key from painterFor(), and draw() runs it on a
 * transparent pixmap once for each size and colour set. The shapes know only the 24 x 24 grid and
 * the colours in Ink, so one function serves normal and disabled pictures at every size.
 * programIcon() takes the same way with drawTree().
 */
#include "shell_ui/kivPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace kivra {

namespace {

// Colours of one picture set: the inactive set draws the same shapes in greys.
struct Ink {
    QColor line, paper, accent, accent2, person;
};

Ink inkFor(bool active) {
    if (active)
        return {QColor(0x33, 0x33, 0x44), QColor(0xFF, 0xFF, 0xF4), QColor(0x1F, 0x8A, 0x3B),
                QColor(0xBD, 0x00, 0x6B), QColor(0x2F, 0x5F, 0xB0)};
    return {QColor(0x9A, 0x9A, 0x9A), QColor(0xEE, 0xEE, 0xEE), QColor(0xB4, 0xB4, 0xB4),
            QColor(0xA8, 0xA8, 0xA8), QColor(0xB0, 0xB0, 0xB0)};
}

using Painter = std::function<void(QPainter&, const Ink&)>;

// Shapes are drawn on a 24 x 24 grid.
void page(QPainter& p, const Ink& ink, const QRectF& r) {
    p.setPen(QPen(ink.line, 1.2));
    p.setBrush(ink.paper);
    p.drawRect(r);
    p.setPen(QPen(ink.line, 1.0));
    // The text lines start 4 below the top edge and stop short of the bottom. For a page with top
    // 2.5 and height 19 they lie at 6.5, 9.5, 12.5, 15.5 and 18.5; the next, 21.5, would be on the
    // edge.
    for (qreal y = r.top() + 4; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

// The point lies in the body, not at the head, and all measures are shares of size. At (10, 14)
// with size 14 the head is centred at y = 6.3, the shoulders peak at 11.2, and the body ends at 21
// and reaches from x = 3 to 17.
void person(QPainter& p, const Ink& ink, const QPointF& at, qreal size) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink.person);
    p.drawEllipse(QPointF(at.x(), at.y() - size * 0.55), size * 0.28, size * 0.28);
    QPainterPath body;
    body.moveTo(at.x() - size * 0.5, at.y() + size * 0.5);
    body.quadTo(at.x() - size * 0.5, at.y() - size * 0.2, at.x(), at.y() - size * 0.2);
    body.quadTo(at.x() + size * 0.5, at.y() - size * 0.2, at.x() + size * 0.5, at.y() + size * 0.5);
    body.closeSubpath();
    p.drawPath(body);
}

void circleSign(QPainter& p, const Ink& ink, const QString& sign) {
    p.setPen(QPen(ink.line, 1.2));
    p.setBrush(ink.person);
    p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
    QFont f = p.font();
    // Counted in grid units, as the painter is already scaled: on a 48-pixel picture the sign
    // comes out 28 pixels high.
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink.paper);
    p.drawText(QRectF(2.5, 2.5, 19, 19), Qt::AlignCenter, sign);
}

void arrow(QPainter& p, const Ink& ink, bool right) {
    QPolygonF shape({{3, 10}, {13, 10}, {13, 5}, {21, 12}, {13, 19}, {13, 14}, {3, 14}});
    if (!right)
        for (QPointF& pt : shape)
            pt.setX(24 - pt.x());
    p.setPen(QPen(ink.line, 1.0));
    p.setBrush(ink.accent);
    p.drawPolygon(shape);
}

// Keys are compared exactly, including case. An unknown key is no error: it falls through to the
// plain page at the end, so a button never stays without a picture.
Painter painterFor(const QString& key) {
    if (key == QLatin1String("tlbBearbeiten_Berichte"))
        return [](QPainter& p, const Ink& ink) {
            // The rear page comes first; the front one is filled with the paper colour and hides
            // it where they overlap.
            page(p, ink, QRectF(6.5, 4.5, 13, 16));
            page(p, ink, QRectF(3.5, 2.5, 13, 16));
        };
    if (key == QLatin1String("tlbBearbeiten_Filter"))
        return [](QPainter& p, const Ink& ink) {
            p.setPen(QPen(ink.line, 1.2));
            p.setBrush(ink.accent2);
            p.drawPolygon(QPolygonF({{3, 4}, {21, 4}, {14, 12}, {14, 20}, {10, 22}, {10, 12}}));
        };
    if (key == QLatin1String("tlbPerson_Neu"))
        return [](QPainter& p, const Ink& ink) {
            person(p, ink, QPointF(10, 14), 14);
            // person() leaves the painter without a pen, so the plus sign would not appear if none
            // were set here.
            p.setPen(QPen(ink.accent, 3.0));
            p.drawLine(QPointF(19, 3), QPointF(19, 11));
            p.drawLine(QPointF(15, 7), QPointF(23, 7));
        };
    if (key == QLatin1String("tlbPerson_Aendern"))
        return [](QPainter& p, const Ink& ink) {
            person(p, ink, QPointF(9, 14), 14);
            p.setPen(QPen(ink.line, 1.0));
            p.setBrush(ink.accent2);
            p.drawPolygon(QPolygonF({{20, 4}, {23, 7}, {14, 16}, {11, 17}, {12, 13}}));
        };
    if (key == QLatin1String("tlbPerson_Liste"))
        return [](QPainter& p, const Ink& ink) {
            p.setPen(QPen(ink.line, 1.2));
            p.setBrush(ink.paper);
            p.drawRect(QRectF(2.5, 3.5, 19, 17));
            for (int row = 0; row < 4; ++row) {
                // The rows lie at 7, 11, 15 and 19, so the last dot ends at 20.4, just inside the
                // frame's edge at 20.5.
                const qreal y = 7 + row * 4;
                p.setPen(Qt::NoPen);
                p.setBrush(ink.person);
                p.drawEllipse(QPointF(6, y), 1.4, 1.4);
                p.setPen(QPen(ink.line, 1.0));
                p.drawLine(QPointF(9, y), QPointF(19, y));
            }
        };
    if (key == QLatin1String("tlbPerson_Berichte"))
        return [](QPainter& p, const Ink& ink) {
            page(p, ink, QRectF(2.5, 2.5, 13, 18));
            person(p, ink, QPointF(17, 16), 11);
        };
    if (key == QLatin1String("tlbHilfe_Hilfe"))
        return [](QPainter& p, const Ink& ink) { circleSign(p, ink, QStringLiteral("?")); };
    if (key == QLatin1String("tlbHilfe_Info"))
        return [](QPainter& p, const Ink& ink) { circleSign(p, ink, QStringLiteral("i")); };
    // The umlaut needs a real Unicode literal: QLatin1String would read each byte of its UTF-8
    // form as a character of its own, and the key would never match.
    if (key == QStringLiteral("tlbRückwärts"))
        return [](QPainter& p, const Ink& ink) { arrow(p, ink, false); };
    if (key == QStringLiteral("tlbVorwärts")) return [](QPainter& p, const Ink& ink) { arrow(p, ink, true); };
    return [](QPainter& p, const Ink& ink) { page(p, ink, QRectF(4.5, 2.5, 15, 19)); };
}

QPixmap draw(const Painter& paint, const Ink& ink, int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the grid to the pixmap, pen widths included: at size 48 the factor is 2, and a 1.2 line
    // becomes 2.4 pixels wide.
    p.scale(size / 24.0, size / 24.0);
    paint(p, ink);
    return pixmap;
}

void drawTree(QPainter& p, const Ink& ink) {
    p.setPen(Qt::NoPen);
    // The trunk's brown is fixed and does not come from ink, so a grey set would leave it brown.
    p.setBrush(QColor(0x7A, 0x4B, 0x22));
    p.drawRect(QRectF(10.5, 13, 3, 9));
    p.setPen(QPen(ink.line, 0.8));
    // The crown is drawn over the trunk and hides its top; the fruits follow last, or the crown
    // would cover them.
    p.setBrush(ink.accent);
    p.drawEllipse(QPointF(12, 8), 7.5, 6.5);
    p.drawEllipse(QPointF(6.5, 12.5), 4.5, 4);
    p.drawEllipse(QPointF(17.5, 12.5), 4.5, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.accent2);
    for (const QPointF& fruit :
         {QPointF(9, 7), QPointF(15, 6.5), QPointF(12, 11), QPointF(6, 13), QPointF(18, 13)})
        p.drawEllipse(fruit, 1.3, 1.3);
}

} // namespace

QIcon programIcon() {
    // Drawn once, at the first call, and shared afterwards. Pixmaps need the running GUI
    // application, so that call must come after it is created.
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 24, 32, 48, 64})
            result.addPixmap(draw(drawTree, inkFor(true), size));
        return result;
    }();
    return icon;
}

QIcon toolbarIcon(const QString& key) {
    const Painter paint = painterFor(key);
    QIcon icon;
    for (int size : {24, 48}) {
        icon.addPixmap(draw(paint, inkFor(true), size), QIcon::Normal);
        // Without a picture for the disabled state, Qt would derive one from the normal picture
        // instead of using the grey set.
        icon.addPixmap(draw(paint, inkFor(false), size), QIcon::Disabled);
    }
    return icon;
}

} // namespace kivra
