/*
 * Draws the pictures of the list toolbars and builds the toolbars and the setup button as ordinary
 * widgets. One number per toolbar button, 0 to 6, ties the parts together: it picks the tool tip
 * and the icon, stays on the button as the property "index", and is the place read in a visibility
 * mask. The constructor fills an instance with one bar of each template, while the static methods
 * do the same work for another parent without an instance. The application object must exist
 * first, because pixmaps and the style's standard icons depend on it.
 */
#include "grids/comTDBGridImages.h"

#include "common/comForms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>

namespace kivra {

namespace {

constexpr int buttonTwips = 315;
constexpr int pictureSize = 16;

// The pictures are drawn here, so the program carries no image files for them.
QPixmap drawn(const std::function<void(QPainter&)>& draw) {
    // The canvas must be made transparent before painting, since a new pixmap holds undefined
    // pixels and the shapes cover only part of it.
    QPixmap pixmap(pictureSize, pictureSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

// The outline is drawn after the fill and in black, so even the pale funnel of the toolbar stands
// out from a light background.
QPixmap funnel(const QColor& colour) {
    return drawn([colour](QPainter& p) {
        QPainterPath path;
        path.moveTo(1, 2);
        path.lineTo(15, 2);
        path.lineTo(10, 8);
        path.lineTo(10, 14);
        path.lineTo(6, 12);
        path.lineTo(6, 8);
        path.closeSubpath();
        p.fillPath(path, colour);
        p.setPen(Qt::black);
        p.drawPath(path);
    });
}

// Both shapes span x 3 to 13 and y 4 to 12, so the sort mark keeps its place in a heading when the
// direction changes.
QPixmap triangle(bool up) {
    return drawn([up](QPainter& p) {
        QPainterPath path;
        if (up) {
            path.moveTo(8, 4);
            path.lineTo(13, 12);
            path.lineTo(3, 12);
        } else {
            path.moveTo(3, 4);
            path.lineTo(13, 4);
            path.lineTo(8, 12);
        }
        path.closeSubpath();
        p.fillPath(path, QColor(0x60, 0x60, 0x60));
    });
}

// These are numbers of the full set, not places in the short bar: its third button keeps index 4
// and with it the tool tip, icon and mask character of the print button.
const int sheetButtons[] = {0, 1, 4, 6};

} // namespace

comTDBGridImages::comTDBGridImages(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("comTDBGridImages"));
    picTDBGToolbar0 = createToolbar(this, 0);
    // createToolbar gives every bar the same object name, so the two templates are renamed here to
    // tell them apart.
    picTDBGToolbar0->setObjectName(QStringLiteral("picTDBGToolbar0"));
    picTDBGToolbar2 = createToolbar(this, 2);
    picTDBGToolbar2->setObjectName(QStringLiteral("picTDBGToolbar2"));
    cmdTDBGridSetup = createSetupButton(this);
    imgSortAsc = triangle(true);
    imgSortDesc = triangle(false);
    imgFilterbar = funnel(QColor(0xFF, 0xD7, 0x00));
}

QString comTDBGridImages::buttonToolTip(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("Markiert alle Datensätze.");
    case 1:
        return QStringLiteral("Schaltet die Zeilenfarben aus bzw. wieder ein.");
    case 2:
        return QStringLiteral("Schaltet die Filterbar ein bzw. wieder aus.");
    case 3:
        return QStringLiteral("Entfernt einen eingestellten Filter.");
    case 4:
        return QStringLiteral("Druckt die markierten Datensätze.");
    case 5:
        return QStringLiteral("Erstellt einen Standard-Bericht (HTML-Liste) mit den markierten Datensätzen.");
    case 6:
        return QStringLiteral("Optimiert die Spaltenbreiten.");
    default:
        return QString();
    }
}

// Takes the same numbers as buttonToolTip, so a change to one switch needs the same change in the
// other. An unknown number gives a null icon.
QIcon comTDBGridImages::buttonIcon(int index) {
    QStyle* style = QApplication::style();
    switch (index) {
    case 0:
        return QIcon(drawn([](QPainter& p) {
            for (int i = 0; i < 3; ++i) {
                // The three bars start at y 2, 7 and 12, each 3 high, which leaves 2 pixels
                // between them.
                p.fillRect(2, 2 + i * 5, 12, 3, QColor(0x31, 0x6A, 0xC5));
            }
        }));
    case 1:
        return QIcon(drawn([](QPainter& p) {
            p.fillRect(2, 2, 12, 4, QColor(0xF3, 0xF3, 0xEB));
            p.fillRect(2, 6, 12, 4, QColor(0xFF, 0xD7, 0x00));
            p.fillRect(2, 10, 12, 4, QColor(0xF3, 0xF3, 0xEB));
            p.setPen(Qt::black);
            p.drawRect(2, 2, 12, 12);
        }));
    case 2:
        return QIcon(funnel(QColor(0xEE, 0xEE, 0xEE)));
    case 3:
        return QIcon(drawn([](QPainter& p) {
            // The funnel goes down first, so that the red cross lies over its lower right corner.
            p.drawPixmap(0, 0, funnel(QColor(0xEE, 0xEE, 0xEE)));
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(9, 9, 15, 15);
            p.drawLine(15, 9, 9, 15);
        }));
    case 4:
        return style->standardIcon(QStyle::SP_DialogSaveButton);
    case 5:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 6:
        return QIcon(drawn([](QPainter& p) {
            p.setPen(QPen(Qt::black, 1.5));
            p.drawLine(2, 8, 14, 8);
            p.drawLine(2, 8, 5, 5);
            p.drawLine(2, 8, 5, 11);
            p.drawLine(14, 8, 11, 5);
            p.drawLine(14, 8, 11, 11);
        }));
    default:
        return QIcon();
    }
}

QIcon comTDBGridImages::setupIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView);
}

QWidget* comTDBGridImages::createToolbar(QWidget* parent, int templateIndex) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("picTDBGToolbar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const int side = designPixels(buttonTwips);
    QList<int> indexes;
    // Only 2 selects the short bar; any other template number gets all seven buttons.
    if (templateIndex == 2)
        indexes = QList<int>(std::begin(sheetButtons), std::end(sheetButtons));
    else
        indexes = {0, 1, 2, 3, 4, 5, 6};
    const QString name = templateIndex == 2 ? QStringLiteral("cmdTDBGrid1") : QStringLiteral("cmdTDBGrid");
    for (int index : indexes) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        // The buttons of a bar share one object name, so this property is what applyToolbarMask
        // and toolbarButton go by.
        button->setProperty("index", index);
        button->setToolTip(buttonToolTip(index));
        button->setIcon(buttonIcon(index));
        button->setFixedSize(side, side);
        button->setAutoRaise(true);
        // Without a focus policy a click leaves the keyboard focus where it was, for instance in
        // the list.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    // The stretch takes up the spare width and keeps the buttons packed at the left.
    layout->addStretch(1);
    return bar;
}

QToolButton* comTDBGridImages::createSetupButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("cmdTDBGridSetup"));
    button->setToolTip(QStringLiteral("Öffnet den Einstellungs-Dialog zu dieser Liste."));
    button->setIcon(setupIcon());
    const int side = designPixels(buttonTwips);
    button->setFixedSize(side, side);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void comTDBGridImages::applyToolbarMask(QWidget* toolbar, const QString& mask) {
    if (!toolbar) return;
    for (QToolButton* button : toolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The mask is read at the button's index, not at its place in the bar. With "11111000" the
        // full bar shows 0 to 4, and the short bar shows 0, 1 and 4 but hides 6. A mask that is
        // too short hides the buttons beyond its end.
        const int index = button->property("index").toInt();
        // Hidden buttons leave no gap: the layout closes the row up from the left.
        button->setVisible(index + 1 <= mask.size() && mask.at(index) == QLatin1Char('1'));
    }
}

QToolButton* comTDBGridImages::toolbarButton(QWidget* toolbar, int index) {
    if (!toolbar) return nullptr;
    // Only direct children are searched, so tool buttons nested deeper in the bar are not taken
    // for toolbar buttons.
    for (QToolButton* button : toolbar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->property("index").toInt() == index) return button;
    return nullptr;
}

} // namespace kivra
