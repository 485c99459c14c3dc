#include "WindowTexts.h"

#include "platform/grid/KivGridView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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

namespace {

// How many pixels of the rectangle differ clearly from its most common colour, the ground.
int pixelsOffGround(const QImage& image, const QRect& rect) {
    const QRect r = rect.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    int off = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int distance = qAbs(qRed(p) - qRed(ground)) + qAbs(qGreen(p) - qGreen(ground)) +
                                 qAbs(qBlue(p) - qBlue(ground));
            if (distance > 96) ++off;
        }
    return off;
}

// Where a caption of that width stands in a control's rectangle: centred, after its icon.
QRect captionRect(const QRect& control, const QFontMetrics& fm, const QString& caption, int iconWidth) {
    QString text = caption;
    text.remove(QLatin1Char('&'));
    const int textWidth = fm.horizontalAdvance(text);
    const int content = textWidth + (iconWidth > 0 ? iconWidth + 4 : 0);
    const int left = control.center().x() - content / 2 + (iconWidth > 0 ? iconWidth + 4 : 0);
    return QRect(left, control.center().y() - fm.height() / 2, textWidth, fm.height()) & control;
}

} // namespace

QStringList unreadableCaptions(QWidget* window) {
    QStringList faults;
    QWidget* top = window->window();
    const QImage image = top->grab().toImage();
    const auto judge = [&](const QWidget* control, const QRect& inControl, const QString& caption) {
        QString text = caption;
        text.remove(QLatin1Char('&'));
        if (text.trimmed().isEmpty()) return;
        const QRect r(control->mapTo(top, inControl.topLeft()), inControl.size());
        // A stroke or two of every letter at the least.
        if (pixelsOffGround(image, r) < text.trimmed().size())
            faults << QStringLiteral("%1: \"%2\" cannot be read").arg(nameOf(control), text);
    };
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (!bar->isVisible()) continue;
        for (int i = 0; i < bar->count(); ++i) {
            const int icon = bar->tabIcon(i).isNull() ? 0 : bar->iconSize().width();
            judge(bar, captionRect(bar->tabRect(i), bar->fontMetrics(), bar->tabText(i), icon),
                  bar->tabText(i));
        }
    }
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        const int icon = b->icon().isNull() ? 0 : b->iconSize().width();
        judge(b, captionRect(b->rect(), b->fontMetrics(), b->text(), icon), b->text());
    }
    return faults;
}

QStringList buttonsOutOfSight(QWidget* window) {
    QStringList faults;
    QWidget* frame = window;
    while (frame && !frame->isWindow() && !qobject_cast<QMdiSubWindow*>(frame))
        frame = frame->parentWidget();
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    QRect sight;
    if (sub && sub->mdiArea()) {
        QWidget* viewport = sub->mdiArea()->viewport();
        sight = QRect(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        if (!sight.contains(QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size())))
            faults << QStringLiteral("%1 reaches beyond the window area").arg(nameOf(window));
    } else {
        sight = window->screen() ? window->screen()->availableGeometry() : QRect();
        if (!sight.contains(window->window()->frameGeometry()))
            faults << QStringLiteral("%1 reaches beyond the screen").arg(nameOf(window));
    }
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!sight.contains(at)) faults << QStringLiteral("%1 is out of sight").arg(nameOf(b));
    }
    return faults;
}

QStringList windowTextFaults(QWidget* window, const QStringList& overlays) {
    QStringList faults;
    check(window, window, overlays, faults);
    return faults;
}

} // namespace kivra::test
