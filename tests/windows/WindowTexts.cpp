#include "WindowTexts.h"

#include "platform/grid/KivGridView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace kivra::test {

namespace {

QString nameOf(const QWidget* w) {
    const QString name = w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()),
                                       name.isEmpty() ? QStringLiteral("(unnamed)") : name);
}

QString sizeText(const QSize& s) {
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Qt's composite controls place their inner parts themselves; only plain containers are
// looked into.
bool isContainer(const QWidget* w) {
    for (const char* leaf :
         {"QAbstractScrollArea", "QComboBox", "QAbstractSpinBox", "QTabBar", "QMenuBar", "QToolBar",
          "QAbstractButton", "QLabel", "QLineEdit", "QProgressBar", "QAbstractSlider", "QWebEngineView"})
        if (w->inherits(leaf)) return false;
    return true;
}

// The space a button's text needs: the text (and icon) inside the frame, with a pixel of air.
QSize buttonTextNeeds(const QAbstractButton* b) {
    const QFontMetrics fm = b->fontMetrics();
    QString text = b->text();
    text.remove(QLatin1Char('&'));
    int width = fm.horizontalAdvance(text);
    if (!b->icon().isNull()) width += b->iconSize().width() + 4;
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    return QSize(width + 2 * frame + 2, fm.height() + 2 * frame);
}

// The size the control needs to show its whole text; an invalid size when it shows none.
QSize textNeeds(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty()) return QSize();
        if (label->wordWrap()) return QSize(0, label->heightForWidth(label->width()));
        return label->minimumSizeHint();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        if (static_cast<const QAbstractButton*>(w)->text().isEmpty()) return QSize();
        // The width of indicator, space and text; the height of the taller of text and indicator.
        const QStyle::PixelMetric indicator = qobject_cast<const QCheckBox*>(w)
                                                  ? QStyle::PM_IndicatorHeight
                                                  : QStyle::PM_ExclusiveIndicatorHeight;
        return QSize(w->sizeHint().width(),
                     qMax(w->fontMetrics().height(), w->style()->pixelMetric(indicator, nullptr, w)));
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() ? QSize() : buttonTextNeeds(button);
    // A tab bar shows its tabs side by side, not behind scroll arrows.
    if (const auto* bar = qobject_cast<const QTabBar*>(w))
        return bar->count() == 0 ? QSize() : QSize(bar->sizeHint().width(), 0);
    if (const auto* frame = qobject_cast<const QGroupBox*>(w)) {
        if (frame->title().isEmpty()) return QSize();
        const QFontMetrics fm = frame->fontMetrics();
        QString title = frame->title();
        title.remove(QLatin1Char('&'));
        return QSize(fm.horizontalAdvance(title) + 2 * fm.averageCharWidth(), fm.height());
    }
    return QSize();
}

// A list's columns show their whole headings, and the values of the kinds with a widest text
// (dates, times, yes/no: the columns with a format) whole, also in the bold of a rule row.
void checkColumns(const KivGridView* grid, QStringList& faults) {
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int column = 0; column < grid->columnCount(); ++column) {
        if (grid->isColumnHidden(column)) continue;
        const KivGridColumn& c = grid->column(column);
        const int width = grid->columnWidth(column);
        const int heading = grid->horizontalHeader()->sectionSizeHint(column);
        if (width < heading)
            faults << QStringLiteral("%1: column \"%2\" of %3 pixels cuts its heading (needs %4)")
                          .arg(nameOf(grid), c.caption)
                          .arg(width)
                          .arg(heading);
        // A column as wide as a value in the plain font but not in its row's bold was fitted
        // to the value in the wrong font.
        for (int row = 0; row < qMin(grid->rowCount(), 50); ++row) {
            const GridStyle style = grid->cellStyle(row, column);
            if (!style.bold.value_or(false)) continue;
            const QString text = grid->cellText(row, column);
            const int plain = grid->fontMetrics().horizontalAdvance(text) + 6;
            // Measured in the font the cell is drawn in.
            const int needs = QFontMetrics(grid->cellFont(row, column)).horizontalAdvance(text) + 6;
            if (width >= plain && width < needs) {
                faults << QStringLiteral("%1: column \"%2\" of %3 pixels cuts bold \"%4\" (needs %5)")
                              .arg(nameOf(grid), c.caption)
                              .arg(width)
                              .arg(text)
                              .arg(needs);
                break;
            }
        }
        if (c.numberFormat.isEmpty()) continue;
        for (int row = 0; row < qMin(grid->rowCount(), 50); ++row) {
            const QString text = grid->cellText(row, column);
            // The delegate draws the text 3 pixels in from either side.
            const int needs = metrics.horizontalAdvance(text) + 6;
            if (width < needs) {
                faults << QStringLiteral("%1: column \"%2\" of %3 pixels cuts \"%4\" (needs %5)")
                              .arg(nameOf(grid), c.caption)
                              .arg(width)
                              .arg(text)
                              .arg(needs);
                break;
            }
        }
    }
}

// A grid that stretches its last column over the rest of its width shows that column: a first
// column wider than the grid pushes it out of sight.
void checkLastColumnInView(const KivGridView* grid, QStringList& faults) {
    if (!grid->horizontalHeader()->stretchLastSection()) return;
    int last = -1;
    for (int column = 0; column < grid->columnCount(); ++column)
        if (!grid->isColumnHidden(column)) last = column;
    if (last <= 0) return;
    const int start = grid->horizontalHeader()->sectionPosition(last);
    const int least = grid->horizontalHeader()->sectionSizeHint(last);
    if (start + least > grid->viewport()->width())
        faults << QStringLiteral("%1: column \"%2\" starts at %3 pixels, out of the %4 pixels shown")
                      .arg(nameOf(grid), grid->column(last).caption)
                      .arg(start)
                      .arg(grid->viewport()->width());
}

void check(QWidget* window, QWidget* container, const QStringList& overlays, QStringList& faults) {
    QList<QWidget*> shown;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(window)) continue;
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        shown.append(w);
    }
    for (QWidget* w : shown) {
        const QSize needs = textNeeds(w);
        if (needs.isValid() && (w->width() < needs.width() || w->height() < needs.height()))
            faults << QStringLiteral("%1: %2 cuts its text (needs %3)")
                          .arg(nameOf(w), sizeText(w->size()), sizeText(needs));
        if (!container->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 reaches beyond %2").arg(nameOf(w), nameOf(container));
        if (const auto* grid = qobject_cast<const KivGridView*>(w)) {
            // Descenders and umlaut dots stay clear of the row's line.
            if (grid->rowCount() > 0 && grid->rowHeight(0) < grid->fontMetrics().height() + 1)
                faults << QStringLiteral("%1: rows of %2 pixels clip their text of %3")
                              .arg(nameOf(w))
                              .arg(grid->rowHeight(0))
                              .arg(grid->fontMetrics().height());
            checkColumns(grid, faults);
            checkLastColumnInView(grid, faults);
        }
        // A list of lines shows its current line whole (a log its last).
        if (const auto* list = qobject_cast<const QListView*>(w)) {
            const QRect line = list->visualRect(list->currentIndex());
            if (line.isValid() &&
                !list->viewport()->rect().contains(line.adjusted(0, 0, -line.width() + 1, 0)))
                faults << QStringLiteral("%1 cuts its current line").arg(nameOf(w));
            if (list->horizontalScrollBar()->isVisible())
                faults << QStringLiteral("%1 cuts its lines at the right").arg(nameOf(w));
        }
        if (isContainer(w)) check(window, w, overlays, faults);
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()) &&
                !overlays.contains(shown[i]->objectName()) && !overlays.contains(shown[j]->objectName()))
                faults << QStringLiteral("%1 overlaps %2").arg(nameOf(shown[i]), nameOf(shown[j]));
}

} // namespace

QStringList windowTextFaults(QWidget* window, const QStringList& overlays) {
    QStringList faults;
    check(window, window, overlays, faults);
    return faults;
}

} // namespace kivra::test
