#include "platform/grid/KivGridView.h"

#include "platform/dao/DaoTypes.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/JetSql.h"
#include "platform/grid/KivGridDelegate.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comTypedText.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace kivra {

// The table the view shows: one column per grid column, its text the field's value in the
// column's format.
class GridColumnModel : public QAbstractTableModel {
public:
    explicit GridColumnModel(KivGridView* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || !m_grid->m_rows ? 0 : m_grid->m_rows->rowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_grid->columnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !m_grid->m_rows) return {};
        switch (role) {
        case Qt::DisplayRole:
            return m_grid->cellText(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(m_grid->column(index.column()).alignment | Qt::AlignVCenter);
        case gridBookmarkRole:
            return m_grid->m_rows->bookmark(index.row());
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        if (section < 0 || section >= m_grid->columnCount()) return {};
        const KivGridColumn& c = m_grid->column(section);
        if (role == Qt::DisplayRole) return c.caption;
        if (role == Qt::DecorationRole && !c.headingPicture.isNull()) return c.headingPicture;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void beginColumns(bool insert, int first, int last) {
        if (insert)
            beginInsertColumns(QModelIndex(), first, last);
        else
            beginRemoveColumns(QModelIndex(), first, last);
    }
    void endColumns(bool insert) {
        if (insert)
            endInsertColumns();
        else
            endRemoveColumns();
    }
    void beginRows(bool insert, int first, int last) {
        if (insert)
            beginInsertRows(QModelIndex(), first, last);
        else
            beginRemoveRows(QModelIndex(), first, last);
    }
    void endRows(bool insert) {
        if (insert)
            endInsertRows();
        else
            endRemoveRows();
    }
    void changed(int first, int last) {
        if (columnCount() > 0) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    }
    void columnChanged(int column) {
        emit headerDataChanged(Qt::Horizontal, column, column);
        if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
    }

private:
    KivGridView* m_grid;
};

namespace {

const KivGridColumn& noColumn() {
    static const KivGridColumn none;
    return none;
}

} // namespace

KivGridView::KivGridView(QWidget* parent) : QTableView(parent) {
    m_model = new GridColumnModel(this);
    QTableView::setModel(m_model);
    m_delegate = new KivGridDelegate(this);
    setItemDelegate(m_delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Marks are the grid's own: the selection model only mirrors them.
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(fontMetrics().height());
    // Sizing to content looks at the rows on screen only, never at every row.
    horizontalHeader()->setResizeContentsPrecision(0);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    if (auto* corner = findChild<QAbstractButton*>()) corner->installEventFilter(this);
    m_deadAreaColor = palette().color(QPalette::Base);
    m_currentStyle.background = palette().color(QPalette::Highlight);
    m_currentStyle.foreground = palette().color(QPalette::HighlightedText);
    m_markedStyle = m_currentStyle;
    m_twipsPerPixel = logicalDpiY() > 0 ? 1440.0 / logicalDpiY() : 15.0;

    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        if (!m_settingWidth && index >= 0 && index < columnCount())
            m_columns[static_cast<size_t>(index)].width = size * m_twipsPerPixel;
        placeFilterBar();
        placeFixed();
    });
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { placeFilterBar(); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &KivGridView::takeSelection);
}

KivGridView::~KivGridView() = default;

// ---- rows ----

void KivGridView::setRows(GridTableModel* rows) {
    if (m_rows) disconnect(m_rows.data(), nullptr, this, nullptr);
    m_model->beginReset();
    m_rows = rows;
    m_marks.clear();
    m_rowStyles.clear();
    if (!m_ownColumns) {
        // Without columns of its own the grid shows every field under its heading.
        m_columns.clear();
        if (m_rows) {
            const QStringList fields = m_rows->fieldNames();
            for (int i = 0; i < fields.size(); ++i) {
                KivGridColumn c;
                c.caption = m_rows->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
                c.dataField = fields[i];
                c.width = horizontalHeader()->defaultSectionSize() * m_twipsPerPixel;
                m_columns.push_back(c);
            }
        }
    }
    m_fields.assign(m_columns.size(), -1);
    for (int i = 0; i < columnCount(); ++i)
        m_fields[static_cast<size_t>(i)] = fieldOf(i);
    m_model->endReset();
    for (int i = 0; i < columnCount(); ++i)
        applyColumn(i);
    if (m_rows) {
        auto clearStyles = [this] { m_rowStyles.clear(); };
        connect(m_rows.data(), &QObject::destroyed, this, [this] {
            m_model->beginReset();
            m_rows = nullptr;
            m_marks.clear();
            m_model->endReset();
        });
        connect(m_rows.data(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_model->beginReset();
            m_marks.clear();
        });
        connect(m_rows.data(), &QAbstractItemModel::modelReset, this, [this, clearStyles] {
            clearStyles();
            for (int i = 0; i < columnCount(); ++i)
                m_fields[static_cast<size_t>(i)] = fieldOf(i);
            m_model->endReset();
            for (int i = 0; i < columnCount(); ++i)
                applyColumn(i);
            // Commands act on the record the rows' cursor stands on after a new query: the grid
            // shows that row as current rather than none.
            if (!currentIndex().isValid()) {
                const int row = m_rows->currentRow();
                if (row >= 0 && row < m_model->rowCount()) setCurrentIndex(m_model->index(row, 0));
            }
            emit marksChanged();
        });
        connect(m_rows.data(), &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) { m_model->beginRows(true, first, last); });
        connect(m_rows.data(), &QAbstractItemModel::rowsInserted, this, [this, clearStyles] {
            clearStyles();
            m_model->endRows(true);
        });
        connect(m_rows.data(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) { m_model->beginRows(false, first, last); });
        connect(m_rows.data(), &QAbstractItemModel::rowsRemoved, this, [this, clearStyles] {
            clearStyles();
            m_model->endRows(false);
        });
        connect(m_rows.data(), &GridTableModel::readStopped, this, [this](int known) {
            // The rows after the known ones stay unread until the user goes there again: the
            // grid shows the last of those it knows instead of rows it cannot fill.
            const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
            const int onScreen = (viewport()->height() + rowHeight - 1) / rowHeight;
            if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
                if (verticalScrollBar()->value() + onScreen > known)
                    verticalScrollBar()->setValue(qMax(0, known - onScreen));
            } else if (const QModelIndex last = m_model->index(qMax(0, known - 1), 0); last.isValid()) {
                scrollTo(last, QAbstractItemView::PositionAtBottom);
            }
            viewport()->update();
            // A row made current that the rows could not go to: the grid stays on the row their
            // cursor stayed on, once the change that asked for it is over.
            if (currentIndex().row() >= known)
                QTimer::singleShot(0, this, [this, known] {
                    if (!m_rows || currentIndex().row() < known) return;
                    const int cursor = m_rows->currentRow();
                    setCurrentIndex(cursor >= 0 && cursor < known ? m_model->index(cursor, 0)
                                                                  : QModelIndex());
                });
        });
        connect(m_rows.data(), &QAbstractItemModel::dataChanged, this,
                [this, clearStyles](const QModelIndex& a, const QModelIndex& b) {
                    clearStyles();
                    m_model->changed(a.row(), b.row());
                });
    }
    rebuildFixed();
    rebuildFilterBar();
    emit marksChanged();
}

int KivGridView::rowCount() const {
    return m_rows ? m_rows->rowCount() : 0;
}

int KivGridView::fieldOf(int column) const {
    if (!m_rows || column < 0 || column >= columnCount()) return -1;
    return m_rows->fieldIndex(m_columns[static_cast<size_t>(column)].dataField);
}

// ---- columns ----

const KivGridColumn& KivGridView::column(int index) const {
    if (index < 0 || index >= columnCount()) return noColumn();
    return m_columns[static_cast<size_t>(index)];
}

void KivGridView::setColumn(int index, const KivGridColumn& column) {
    if (index < 0 || index >= columnCount()) return;
    const bool fixedBefore = m_columns[static_cast<size_t>(index)].fixed;
    m_columns[static_cast<size_t>(index)] = column;
    m_fields[static_cast<size_t>(index)] = fieldOf(index);
    m_rowStyles.clear();
    m_model->columnChanged(index);
    applyColumn(index);
    if (fixedBefore || column.fixed) rebuildFixed();
}

int KivGridView::addColumn(const KivGridColumn& column) {
    if (!m_ownColumns) {
        // The first column of its own replaces the fields shown by name.
        m_ownColumns = true;
        removeAllColumns();
        m_ownColumns = true;
    }
    const int at = columnCount();
    m_model->beginColumns(true, at, at);
    m_columns.push_back(column);
    m_fields.push_back(-1);
    m_fields.back() = fieldOf(at);
    m_model->endColumns(true);
    applyColumn(at);
    if (column.fixed) rebuildFixed();
    rebuildFilterBar();
    return at;
}

void KivGridView::removeAllColumns() {
    m_ownColumns = true;
    if (columnCount() == 0) return;
    m_model->beginColumns(false, 0, columnCount() - 1);
    m_columns.clear();
    m_fields.clear();
    m_model->endColumns(false);
    rebuildFixed();
    rebuildFilterBar();
}

namespace {

// The widest text a format gives to the values of its kind, where that kind has a widest text
// (dates, times, yes/no); empty for texts and numbers, whose width has no bound.
QString widestFormatted(const QString& format) {
    if (format.isEmpty()) return QString();
    static QHash<QString, QString> known;
    if (auto it = known.constFind(format); it != known.constEnd()) return it.value();
    const QString lower = format.toLower();
    static const QStringList numberNames = {QStringLiteral("general number"), QStringLiteral("currency"),
                                            QStringLiteral("fixed"),          QStringLiteral("standard"),
                                            QStringLiteral("percent"),        QStringLiteral("scientific")};
    if (numberNames.contains(lower) || lower.contains(QLatin1Char('#'))) return known[format] = QString();
    if (lower == QLatin1String("yes/no") || lower == QLatin1String("true/false") ||
        lower == QLatin1String("on/off"))
        return known[format] = KivGridView::formatCell(Variant(false), format);
    static const QRegularExpression dateOrTime(QStringLiteral("[dmyhns]"));
    if (!lower.contains(dateOrTime)) return known[format] = QString();
    // Every day of a late December evening in a year of wide digits: the longest names of
    // month and weekday come from the loop.
    QString widest;
    const QFontMetrics metrics{QFont()};
    for (int month = 1; month <= 12; ++month)
        for (int day = 22; day <= 28; ++day) {
            const QString text = KivGridView::formatCell(
                Variant::fromDate(dateSerial(2888, month, day) + timeSerial(20, 58, 58)), format);
            if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
        }
    return known[format] = widest;
}

} // namespace

// A column shows its whole heading (with a sort picture beside it) and the widest value of its
// kind, also in the bold of a rule row, whatever width was stored for it.
int KivGridView::leastColumnWidth(int index) const {
    const KivGridColumn& c = m_columns[static_cast<size_t>(index)];
    int least = horizontalHeader()->sectionSizeHint(index);
    const QString widest = widestFormatted(c.numberFormat);
    if (!widest.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        // The cell's text stands 3 pixels in from either side; one more for the divider.
        least = qMax(least, QFontMetrics(bold).horizontalAdvance(widest) + 7);
    }
    return least;
}

void KivGridView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The least widths follow the font, and the rows grow to a larger one.
    if (event->type() == QEvent::FontChange) {
        for (int i = 0; i < columnCount(); ++i)
            applyColumn(i);
        if (verticalHeader()->defaultSectionSize() < leastRowHeight()) {
            verticalHeader()->setDefaultSectionSize(leastRowHeight());
            if (m_fixedView) m_fixedView->verticalHeader()->setDefaultSectionSize(leastRowHeight());
        }
    }
}

void KivGridView::applyColumn(int index) {
    const KivGridColumn& c = m_columns[static_cast<size_t>(index)];
    m_settingWidth = true;
    setColumnWidth(index, qMax(qMax(0, qRound(c.width / m_twipsPerPixel)), leastColumnWidth(index)));
    m_settingWidth = false;
    setColumnHidden(index, !c.visible);
    if (m_fixedView) m_fixedView->setColumnWidth(index, columnWidth(index));
}

double KivGridView::columnWidthTwips(int index) const {
    return column(index).width;
}

void KivGridView::setColumnWidthTwips(int index, double twips) {
    if (index < 0 || index >= columnCount()) return;
    m_columns[static_cast<size_t>(index)].width = twips;
    applyColumn(index);
}

void KivGridView::sizeColumnToContent(int index) {
    if (index < 0 || index >= columnCount()) return;
    resizeColumnToContents(index);
    // Fitted to the rows on screen, whose rules may not be known yet: a column still takes the
    // least width a stored width would get, so a bold date fits as it does there.
    const int least = leastColumnWidth(index);
    if (columnWidth(index) < least) setColumnWidth(index, least);
}

void KivGridView::setTwipsPerPixel(double twips) {
    if (twips <= 0) return;
    m_twipsPerPixel = twips;
    for (int i = 0; i < columnCount(); ++i)
        applyColumn(i);
}

QString KivGridView::formatCell(const Variant& value, const QString& format) {
    return shownText(value, format);
}

bool KivGridView::showsAsStored(int type) {
    return type == dao::dbText || type == dao::dbChar || type == dao::dbMemo;
}

QString KivGridView::shownTextCondition(const QString& field, int type, const QString& format,
                                        const QString& pattern) {
    const QString like = QStringLiteral(" LIKE ") + dao::sqlQuote(pattern);
    // A text shows as it is stored: the plain condition, which an index on the field serves.
    if (showsAsStored(type)) return field + like;
    const QString shown =
        QStringLiteral("kivra_shown(%1, %2, %3)").arg(field, QString::number(type), dao::sqlQuote(format)) +
        like;
    if (type == dao::dbBoolean) {
        // A yes/no shows one of two words: which of them the pattern finds is decided here once,
        // and the rows compare their stored number (anything but 0 is a yes) instead of asking
        // for the shown word of every row. A text or blob another tool stored (numbers sort
        // below both) still takes the shown word.
        const bool yes = dao::jetLike(shownText(Variant(true), format), pattern);
        const bool no = dao::jetLike(shownText(Variant(false), format), pattern);
        const QString number = field + QStringLiteral(" < ''");
        QString stored;
        if (yes && no)
            stored = number;
        else if (yes)
            stored = number + QStringLiteral(" AND ") + field + QStringLiteral(" <> 0");
        else if (no)
            stored = field + QStringLiteral(" = 0");
        const QString other =
            QLatin1Char('(') + field + QStringLiteral(" >= '' AND ") + shown + QLatin1Char(')');
        return stored.isEmpty()
                   ? other
                   : QStringLiteral("(") + stored + QStringLiteral(" OR ") + other + QLatin1Char(')');
    }
    return shown;
}

namespace {

// The LIKE pattern of the days searched, on a date shown as "dd.mm.yyyy".
QString searchedDaysPattern(const SearchedDays& days) {
    const auto part = [](int n) {
        return n > 0 ? QString::number(n).rightJustified(2, QLatin1Char('0')) : QStringLiteral("??");
    };
    QString year = QStringLiteral("*");
    if (days.year > 0)
        year = QString::number(days.year).rightJustified(4, QLatin1Char('0'));
    else if (days.yearEnding >= 0)
        year += QString::number(days.yearEnding).rightJustified(2, QLatin1Char('0'));
    return part(days.day) + QLatin1Char('.') + part(days.month) + QLatin1Char('.') + year;
}

// The stored moments of whole days of the calendar, from the day first up to the day end (not
// included), as a condition on the day number value. A day before 30.12.1899 keeps its time
// counted down from it (-1.25 is 29.12.1899 06:00), and the moments between -1 and 0 are times
// of day 0: the bounds follow.
QString dayRangeCondition(const QString& value, qint64 first, qint64 end) {
    const QString lower = first >= 1 ? value + QStringLiteral(" >= ") + QString::number(first)
                                     : value + QStringLiteral(" > ") + QString::number(first - 1);
    const QString upper = end >= 1 ? value + QStringLiteral(" < ") + QString::number(end)
                                   : value + QStringLiteral(" <= ") + QString::number(end - 1);
    return QLatin1Char('(') + lower + QStringLiteral(" AND ") + upper + QLatin1Char(')');
}

// The whole days searched as the day numbers from the first up to the end (not included); none
// for days of every year or of every year ending in two digits.
std::optional<std::pair<qint64, qint64>> searchedDayRange(const SearchedDays& days) {
    if (days.year <= 0) return std::nullopt;
    const int month = days.month > 0 ? days.month : 1;
    const auto at = [](int y, int m, int d) { return static_cast<qint64>(dateSerial(y, m, d)); };
    const qint64 first = at(days.year, month, days.day > 0 ? days.day : 1);
    if (days.day > 0) return std::pair{first, first + 1};
    if (days.month > 0) return std::pair{first, at(days.year, month + 1, 1)};
    return std::pair{first, at(days.year + 1, 1, 1)};
}

// Whether a date shown in the format may begin like the LIKE pattern. Only where the format
// shows every date in one shape of digits and marks ("dd.mm.yyyy": "00.00.0000") and the pattern
// is plain but for a closing "*" is it told: "1980*" begins no such date, and asking every row
// for its shown text to learn so would cost a formatted date per person.
bool shownDateMayBegin(const QString& format, const QString& pattern) {
    QString plain = pattern;
    if (plain.endsWith(QLatin1Char('*'))) plain.chop(1);
    static const QRegularExpression wildcard(QStringLiteral("[*?#\\[\\]]"));
    if (plain.contains(wildcard)) return true;
    const auto shape = [](QString text) {
        for (QChar& c : text)
            if (c.isDigit()) c = QLatin1Char('0');
        return text;
    };
    const QString early = shape(shownText(Variant::fromDate(dateSerial(1000, 1, 1)), format));
    const QString late =
        shape(shownText(Variant::fromDate(dateSerial(2888, 12, 28) + timeSerial(20, 58, 58)), format));
    if (early != late) return true;
    for (const QChar c : early)
        if (c.isLetter()) return true;
    return early.startsWith(shape(plain));
}

} // namespace

QString KivGridView::typedTextCondition(const QString& field, int type, const QString& format,
                                        const QString& typed, const QString& pattern,
                                        const QString& textDay) {
    const QString asShown = shownTextCondition(field, type, format, pattern);
    const bool keptAsText = !textDay.isEmpty();
    if (!keptAsText) {
        if (type != dao::dbDate || !(format.isEmpty() || patternShowsDate(format))) return asShown;
        // A column that shows no day (a time, a weekday's hour) keeps the text as typed.
        const double sample = dateSerial(1980, 3, 12);
        const QString sampleShown = shownText(Variant::fromDate(sample), format);
        if (sampleShown == shownText(Variant::fromDate(sample + 1), format)) return asShown;
    }
    // The day numbers searched: the field's own, or what its text reads as.
    const QString day = keptAsText ? textDay : field;
    QString meant;
    const QString datePart = typed.trimmed().section(QLatin1Char(' '), 0, 0);
    if (typed.contains(QLatin1Char(':'))) {
        // A date with a time is the moment the date reader reads, as the column shows it; a time
        // alone names no day. A field that keeps days as text holds no time.
        if (keptAsText || datePart.contains(QLatin1Char(':'))) return asShown;
        if (const std::optional<double> moment = dateFromTypedText(typed))
            meant = shownTextCondition(field, type, format,
                                       shownText(Variant::fromDate(*moment), format) + QLatin1Char('*'));
    } else if (const std::optional<SearchedDays> days = daysFromSearchText(typed)) {
        const auto range = searchedDayRange(*days);
        const auto daysOf = [&](const QString& value) {
            return range ? dayRangeCondition(value, range->first, range->second)
                         : shownTextCondition(value, dao::dbDate, kDayPattern, searchedDaysPattern(*days));
        };
        meant = daysOf(day);
        // Another tool's text in a date field is searched as it shows, and for the days the
        // date reader reads in it ("  12.3.1980 ", "31.12.1899 10:00"), as a user field's text
        // is; a number never reaches the formatting.
        if (!keptAsText)
            meant = QLatin1Char('(') + meant + QStringLiteral(" OR (") + field +
                    QStringLiteral(" >= '' AND (") +
                    shownTextCondition(field, type, kDayPattern, searchedDaysPattern(*days)) +
                    QStringLiteral(" OR ") +
                    daysOf(dao::kTextDayFunction + QLatin1Char('(') + field + QLatin1Char(')')) +
                    QStringLiteral(")))");
    }
    if (meant.isEmpty()) return asShown;
    // Where no date the column shows can begin like the pattern ("1980*" and "dd.mm.yyyy"), only
    // another tool's text in the field can, and only a text is asked for what it shows.
    const QString shown =
        keptAsText || shownDateMayBegin(format, pattern)
            ? asShown
            : QLatin1Char('(') + field + QStringLiteral(" >= '' AND ") + asShown + QLatin1Char(')');
    return QLatin1Char('(') + shown + QStringLiteral(" OR ") + meant + QLatin1Char(')');
}

QString KivGridView::cellText(int row, int column) const {
    if (!m_rows || column < 0 || column >= columnCount()) return QString();
    const int field = m_fields[static_cast<size_t>(column)];
    if (field < 0) return QString();
    return formatCell(m_rows->value(row, field), m_columns[static_cast<size_t>(column)].numberFormat);
}

// ---- look ----

void KivGridView::setMarqueeStyle(int style) {
    m_marqueeStyle = style;
    viewport()->update();
}

void KivGridView::setDeadAreaColor(const QColor& colour) {
    m_deadAreaColor = colour;
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    viewport()->setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->update();
}

void KivGridView::setMarksMode(int mode) {
    if (mode < 0 || mode > 2) return;
    m_marksMode = mode;
}

void KivGridView::setAppearance(int appearance) {
    if (appearance != 0 && appearance != 1) return;
    m_appearance = appearance;
    setFrameShadow(appearance == 1 ? QFrame::Sunken : QFrame::Plain);
}

void KivGridView::setBorderStyle(int style) {
    if (style != 0 && style != 1) return;
    m_borderStyle = style;
    setFrameShape(style == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
    setFrameShadow(m_appearance == 1 ? QFrame::Sunken : QFrame::Plain);
}

bool KivGridView::scrollTrack() const {
    return verticalScrollBar()->hasTracking();
}

void KivGridView::setScrollTrack(bool on) {
    verticalScrollBar()->setTracking(on);
    horizontalScrollBar()->setTracking(on);
}

void KivGridView::setCellTips(int mode) {
    if (mode < 0 || mode > 2) return;
    m_cellTips = mode;
}

void KivGridView::setFilterBarVisible(bool visible) {
    if (m_filterBarVisible == visible) return;
    m_filterBarVisible = visible;
    rebuildFilterBar();
    updateGeometries();
}

void KivGridView::setAlternatingRows(bool on) {
    m_alternating = on;
    viewport()->update();
}

void KivGridView::setFetchRowStyle(bool on) {
    m_fetchRowStyle = on;
    m_rowStyles.clear();
    restyle();
}

double KivGridView::rowHeightTwips() const {
    return verticalHeader()->defaultSectionSize() * m_twipsPerPixel;
}

int KivGridView::leastRowHeight() const {
    // The font's line (ascent, descent and its own pixel of leading) and the row's line.
    return fontMetrics().height() + 1;
}

void KivGridView::setRowHeightTwips(double twips) {
    const int px = qMax(leastRowHeight(), qRound(twips / m_twipsPerPixel));
    verticalHeader()->setMinimumSectionSize(qMin(px, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(px);
    if (m_fixedView) m_fixedView->verticalHeader()->setDefaultSectionSize(px);
}

void KivGridView::setRowDividerStyle(int style) {
    m_rowDivider = style;
    viewport()->update();
}

void KivGridView::restyle() {
    m_rowStyles.clear();
    if (m_filterBar) {
        QPalette p = m_filterBar->palette();
        if (m_filterBarStyle.background) p.setColor(QPalette::Base, *m_filterBarStyle.background);
        if (m_filterBarStyle.foreground) p.setColor(QPalette::Text, *m_filterBarStyle.foreground);
        for (QLineEdit* e : m_filterEdits)
            e->setPalette(p);
    }
    viewport()->update();
    if (m_fixedView) m_fixedView->viewport()->update();
}

bool KivGridView::addNamedStyle(const GridStylePtr& style) {
    if (!style || m_namedStyles.contains(style->name)) return false;
    m_namedStyles.insert(style->name, style);
    return true;
}

// ---- rows on screen ----

int KivGridView::currentDisplayRow() const {
    const int current = currentIndex().row();
    const int top = rowAt(0);
    if (current < 0 || top < 0) return -1;
    const int shown = current - top;
    return shown < visibleRowCount() ? shown : -1;
}

void KivGridView::setCurrentDisplayRow(int displayRow) {
    const int top = rowAt(0);
    if (top < 0 || displayRow < 0 || displayRow >= visibleRowCount()) return;
    setCurrentIndex(m_model->index(top + displayRow, qMax(0, currentIndex().column())));
}

int KivGridView::visibleRowCount() const {
    const int top = rowAt(0);
    if (top < 0) return 0;
    const int height = qMax(1, verticalHeader()->defaultSectionSize());
    const int fits = (viewport()->height() + height - 1) / height;
    return qMin(fits, rowCount() - top);
}

dao::Bookmark KivGridView::firstVisibleBookmark() const {
    return m_rows ? m_rows->bookmark(rowAt(0)) : -1;
}

void KivGridView::setFirstVisibleBookmark(dao::Bookmark bookmark) {
    const int row = m_rows ? m_rows->rowOfBookmark(bookmark) : -1;
    if (row < 0) return;
    verticalScrollBar()->setValue(row);
}

dao::Bookmark KivGridView::currentBookmark() const {
    return m_rows ? m_rows->bookmark(currentIndex().row()) : -1;
}

void KivGridView::setCurrentBookmark(dao::Bookmark bookmark) {
    const int row = m_rows ? m_rows->rowOfBookmark(bookmark) : -1;
    if (row < 0) return;
    setCurrentIndex(m_model->index(row, qMax(0, currentIndex().column())));
    scrollTo(currentIndex());
}

dao::Bookmark KivGridView::visibleRowBookmark(int displayRow) const {
    const int top = rowAt(0);
    if (!m_rows || top < 0 || displayRow < 0 || displayRow >= visibleRowCount()) return -1;
    return m_rows->bookmark(top + displayRow);
}

int KivGridView::rowContaining(int y) const {
    const int inViewport = y - viewport()->y();
    if (inViewport < 0 || inViewport >= viewport()->height()) return -1;
    const int row = rowAt(inViewport);
    const int top = rowAt(0);
    return row < 0 || top < 0 ? -1 : row - top;
}

int KivGridView::colContaining(int x) const {
    const int inViewport = x - viewport()->x();
    if (inViewport < 0 || inViewport >= viewport()->width()) return -1;
    if (m_fixedView && m_fixedView->isVisible() && x < m_fixedView->geometry().right()) {
        const int fixedColumn = m_fixedView->columnAt(x - m_fixedView->x());
        if (fixedColumn >= 0) return fixedColumn;
    }
    return columnAt(inViewport);
}

bool KivGridView::isCorner(const QPoint& inGrid) const {
    const QRect rows = viewport()->geometry();
    return inGrid.x() >= 0 && inGrid.y() >= 0 && inGrid.x() < rows.left() && inGrid.y() < rows.top();
}

void KivGridView::refresh() {
    m_rowStyles.clear();
    viewport()->update();
    if (m_fixedView) m_fixedView->viewport()->update();
}

// ---- marks ----

bool KivGridView::addMark(dao::Bookmark bookmark) {
    if (!m_rows || m_rows->rowOfBookmark(bookmark) < 0 || !m_marks.add(bookmark)) return false;
    const int row = m_rows->rowOfBookmark(bookmark);
    m_mirroring = true;
    selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_mirroring = false;
    emit marksChanged();
    return true;
}

int KivGridView::addMarks(const QList<dao::Bookmark>& bookmarks, const std::function<void()>& step) {
    if (!m_rows) return 0;
    int added = 0;
    for (dao::Bookmark bookmark : bookmarks) {
        // The rows may go during a turn the step gives.
        if (!m_rows) break;
        if (m_rows->rowOfBookmark(bookmark) >= 0 && m_marks.add(bookmark)) ++added;
        if (step) step();
    }
    if (added == 0 || !m_rows) return added;
    mirrorMarks(step);
    viewport()->update();
    emit marksChanged();
    return added;
}

void KivGridView::removeMarkAt(int index) {
    const dao::Bookmark bookmark = m_marks.item(index);
    if (index < 0 || index >= m_marks.count()) return;
    m_marks.removeAt(index);
    const int row = m_rows ? m_rows->rowOfBookmark(bookmark) : -1;
    if (row >= 0) {
        m_mirroring = true;
        selectionModel()->select(m_model->index(row, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        m_mirroring = false;
    }
    emit marksChanged();
}

void KivGridView::clearMarks() {
    if (m_marks.count() == 0 && !selectionModel()->hasSelection()) return;
    m_marks.clear();
    m_mirroring = true;
    selectionModel()->clearSelection();
    m_mirroring = false;
    viewport()->update();
    emit marksChanged();
}

bool KivGridView::isRowMarked(int row) const {
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void KivGridView::mirrorMarks(const std::function<void()>& step) {
    QList<int> rows;
    rows.reserve(m_marks.count());
    const QList<dao::Bookmark> marks = m_marks.items();
    for (dao::Bookmark b : marks) {
        const int row = m_rows ? m_rows->rowOfBookmark(b) : -1;
        if (row >= 0) rows.append(row);
        if (step) step();
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (int i = 0; i < rows.size();) {
        int j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], 0));
        i = j + 1;
    }
    m_mirroring = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_mirroring = false;
}

void KivGridView::takeSelection(const QItemSelection& selected, const QItemSelection& deselected) {
    viewport()->update();
    if (m_fixedView) m_fixedView->viewport()->update();
    if (m_mirroring || !m_rows) return;
    // A selection made through the selection model: the marks follow it.
    bool changed = false;
    for (const QItemSelectionRange& range : deselected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (!selectionModel()->isRowSelected(row, QModelIndex()))
                changed |= m_marks.remove(m_rows->bookmark(row));
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom(); ++row)
            changed |= m_marks.add(m_rows->bookmark(row));
    if (changed) emit marksChanged();
}

// ---- styles ----

const GridStyle* KivGridView::rowStyleOf(int row) const {
    if (!m_fetchRowStyle || !m_rowStyleHandler || !m_rows) return nullptr;
    auto it = m_rowStyles.find(row);
    if (it == m_rowStyles.end()) {
        // A row whose key is not read yet is painted plain until it is.
        const dao::Bookmark bookmark = m_rows->bookmark(row);
        if (bookmark < 0) return nullptr;
        GridStyle style;
        m_rowStyleHandler(row, bookmark, style);
        it = m_rowStyles.insert(row, style);
    }
    return &it.value();
}

namespace {

double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

void KivGridView::keepReadable(GridStyle& style) {
    if (!style.background || !style.foreground) return;
    // Below this ratio a text no longer stands out from its ground; black or white, whichever
    // stands out more, takes its place.
    constexpr double leastContrast = 3.0;
    if (contrast(*style.foreground, *style.background) >= leastContrast) return;
    const QColor black(Qt::black), white(Qt::white);
    style.foreground =
        contrast(black, *style.background) >= contrast(white, *style.background) ? black : white;
}

QFont KivGridView::cellFont(int row, int column) const {
    QFont plain = font();
    QFont styled = plain;
    cellStyle(row, column).applyToFont(styled);
    if (!styled.bold() || plain.bold()) return styled;
    const QString text = cellText(row, column);
    // The text stands 3 pixels in from either side.
    const int room = columnWidth(column) - 6;
    const int needs = QFontMetrics(styled).horizontalAdvance(text);
    if (needs <= room) return styled;
    QFont unbold = styled;
    unbold.setBold(false);
    if (QFontMetrics(unbold).horizontalAdvance(text) > room) return styled;
    // Narrowed in steps, as the font's own width may not follow every stretch exactly.
    for (int stretch = qMax(50, room * 100 / qMax(1, needs)); stretch >= 50; stretch -= 2) {
        styled.setStretch(stretch);
        if (QFontMetrics(styled).horizontalAdvance(text) <= room) return styled;
    }
    // A font that cannot be narrowed shows the value whole without its bold rather than cut.
    return unbold;
}

GridStyle KivGridView::cellStyle(int row, int column) const {
    GridStyle style;
    style.background = palette().color(QPalette::Base);
    style.foreground = palette().color(QPalette::Text);
    style.apply(m_gridStyle);
    if (m_alternating) style.apply(row % 2 == 0 ? m_row1Style : m_row2Style);
    if (const GridStyle* own = rowStyleOf(row)) style.apply(*own);
    if ((m_marqueeStyle == 3 || m_marqueeStyle == 4) && row == currentIndex().row())
        style.apply(m_currentStyle);
    if (m_marqueeStyle == 2 && row == currentIndex().row() && column == currentIndex().column())
        style.apply(m_currentStyle);
    const KivGridColumn& c = this->column(column);
    if (!c.cellStyles.isEmpty()) {
        // A bounded piece of the text: no pattern gets a long text to chew on while painting.
        const QString text = cellText(row, column).left(1024);
        for (const GridCellStyle& cs : c.cellStyles)
            if (cs.style && cs.pattern.isValid() && cs.pattern.match(text).hasMatch()) style.apply(*cs.style);
    }
    // Marks are what the next mass action works on: a marked row stands out in every cell, also
    // as the current row and over a cell's rule colour, or the user cannot tell it from an
    // unmarked one. Where the mark sets only one colour, the other may come from a rule.
    if (isRowMarked(row)) {
        style.apply(m_markedStyle);
        keepReadable(style);
    }
    return style;
}

bool KivGridView::isEdgeColumn(int column, bool left) const {
    const QHeaderView* h = horizontalHeader();
    const int count = h->count();
    for (int i = 0; i < count; ++i) {
        const int logical = h->logicalIndex(left ? i : count - 1 - i);
        if (!h->isSectionHidden(logical)) return logical == column;
    }
    return false;
}

void KivGridView::paintEvent(QPaintEvent* event) {
    {
        const GridTableModel::Painting painting(m_rows.data());
        QTableView::paintEvent(event);
    }
    // Row styles hold until the event loop runs again: both views painting the same rows ask
    // once, and the next paint asks afresh.
    if (!m_rowStylesClearPending && !m_rowStyles.isEmpty()) {
        m_rowStylesClearPending = true;
        QTimer::singleShot(0, this, [this] {
            m_rowStylesClearPending = false;
            m_rowStyles.clear();
        });
    }
}

// ---- events ----

bool KivGridView::ownsPress(const QWidget* widget) const {
    if (widget == horizontalHeader() || widget == horizontalHeader()->viewport()) return true;
    if (const auto* corner = findChild<QAbstractButton*>(); corner && widget == corner) return true;
    if (m_fixedView && widget == m_fixedView->viewport()) return true;
    return m_fixedHeader && widget == m_fixedHeader->viewport();
}

bool KivGridView::deliverMouseDown(QMouseEvent* event, QWidget* from) {
    const QPoint inGrid = from->mapTo(this, event->position().toPoint());
    return m_mouseDown && m_mouseDown(event->button(), event->modifiers(), inGrid);
}

void KivGridView::mousePressEvent(QMouseEvent* event) {
    if (deliverMouseDown(event, viewport())) return;
    const int row = rowAt(event->position().toPoint().y());
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) markByClick(row, event->modifiers());
}

void KivGridView::markByClick(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || !m_rows) return;
    const dao::Bookmark bookmark = m_rows->bookmark(row);
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (m_marksMode == 1 || (m_marksMode == 2 && ctrl)) {
        const int at = m_marks.indexOf(bookmark);
        if (at >= 0)
            removeMarkAt(at);
        else
            addMark(bookmark);
    } else if (m_marksMode == 2) {
        m_marks.clear();
        m_marks.add(bookmark);
        mirrorMarks();
        emit marksChanged();
    }
}

void KivGridView::keyPressEvent(QKeyEvent* event) {
    if (m_keyDown && m_keyDown(event)) return;
    QTableView::keyPressEvent(event);
}

void KivGridView::keyboardSearch(const QString& search) {
    Q_UNUSED(search);
}

bool KivGridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_cellTips != 0) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() ? cellTipText(index.row(), index.column()) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            const QPoint at =
                m_cellTips == 1 ? viewport()->mapToGlobal(visualRect(index).topLeft()) : help->globalPos();
            QToolTip::showText(at, tip, viewport(), visualRect(index));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

QString KivGridView::cellTipText(int row, int column) const {
    if (m_cellTips == 0) return QString();
    const QString text = cellText(row, column);
    if (text.isEmpty()) return QString();
    // Measured in the font the cell is drawn in: a bold value narrowed to fit needs no tip.
    const int room = columnWidth(column) - 6;
    if (QFontMetrics(cellFont(row, column)).horizontalAdvance(text) <= room) return QString();
    // The tip shows the text as it is, also when it looks like markup.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

bool KivGridView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Headings, the corner cell and the fixed columns: the owner sees the click first. Nothing
        // else the grid watches (its scroll bars, which the scroll area watches for itself, and the
        // filter strip's fields) is a press on the list: the thumb's top lies level with the
        // headings, and was taken for the corner.
        if (widget && ownsPress(widget) && deliverMouseDown(mouse, widget)) return true;
        if (m_fixedView && watched == m_fixedView->viewport()) {
            const QModelIndex index = m_fixedView->indexAt(mouse->position().toPoint());
            if (index.isValid()) setCurrentIndex(index);
            if (mouse->button() == Qt::LeftButton) markByClick(index.row(), mouse->modifiers());
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        for (size_t i = 0; i < m_filterEdits.size(); ++i)
            if (watched == m_filterEdits[i]) {
                // The filter bar's keys go to the owner, never to the grid's own handling.
                if (m_filterKey && m_filterKey(static_cast<int>(i), static_cast<QKeyEvent*>(event)))
                    return true;
                return false;
            }
    }
    return QTableView::eventFilter(watched, event);
}

void KivGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (m_rows && current.row() != previous.row()) {
        m_rows->setCurrentRow(current.row());
        // The current row changes its look across the whole row.
        viewport()->update();
        if (m_fixedView) m_fixedView->viewport()->update();
    }
}

void KivGridView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) placeFilterBar();
}

void KivGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeFilterBar();
    placeFixed();
}

// ---- filter bar ----

int KivGridView::filterBarHeight() const {
    return m_filterBarVisible ? fontMetrics().height() + 8 : 0;
}

void KivGridView::updateGeometries() {
    // Setting the margins lays the viewport out again, which comes back here.
    if (m_placing) return;
    m_placing = true;
    QTableView::updateGeometries();
    const int bar = filterBarHeight();
    if (bar > 0) {
        // The filter bar takes a strip between the headings and the rows.
        QHeaderView* h = horizontalHeader();
        const int heading =
            h->isHidden() ? 0 : qMin(qMax(h->minimumHeight(), h->sizeHint().height()), h->maximumHeight());
        const QMargins m = viewportMargins();
        if (m.top() != heading + bar) setViewportMargins(m.left(), heading + bar, m.right(), m.bottom());
        const QRect vg = viewport()->geometry();
        if (!verticalHeader()->isHidden())
            verticalHeader()->setGeometry(vg.left() - verticalHeader()->width(), vg.top(),
                                          verticalHeader()->width(), vg.height());
        if (!h->isHidden()) h->setGeometry(vg.left(), vg.top() - bar - heading, vg.width(), heading);
    }
    m_placing = false;
    placeFilterBar();
    placeFixed();
}

void KivGridView::rebuildFilterBar() {
    for (QLineEdit* e : m_filterEdits)
        e->deleteLater();
    m_filterEdits.clear();
    if (!m_filterBarVisible) {
        if (m_filterBar) m_filterBar->hide();
        return;
    }
    if (!m_filterBar) {
        m_filterBar = new QWidget(this);
        m_filterBar->setObjectName(QStringLiteral("filterBar"));
    }
    for (int i = 0; i < columnCount(); ++i) {
        auto* edit = new QLineEdit(m_filterBar);
        edit->setObjectName(QStringLiteral("filterBar%1").arg(i));
        edit->setFrame(false);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this,
                [this, i](const QString& text) { emit filterTextChanged(i, text); });
        m_filterEdits.push_back(edit);
    }
    restyle();
    m_filterBar->show();
    m_filterBar->raise();
    placeFilterBar();
}

void KivGridView::placeFilterBar() {
    if (!m_filterBar || !m_filterBarVisible) return;
    const QRect vg = viewport()->geometry();
    const int bar = filterBarHeight();
    m_filterBar->setGeometry(vg.left(), vg.top() - bar, vg.width(), bar);
    for (size_t i = 0; i < m_filterEdits.size(); ++i) {
        const int c = static_cast<int>(i);
        QLineEdit* e = m_filterEdits[i];
        if (isColumnHidden(c) || c >= columnCount()) {
            e->hide();
            continue;
        }
        // Fixed columns stand still while the others scroll.
        const bool fixed = m_fixedView && m_columns[i].fixed;
        const int x =
            fixed ? horizontalHeader()->sectionPosition(c) : horizontalHeader()->sectionViewportPosition(c);
        e->setGeometry(x, 0, columnWidth(c) - 1, bar - 1);
        e->setVisible(x + columnWidth(c) > 0 && x < vg.width());
        if (fixed) e->raise();
    }
}

QLineEdit* KivGridView::filterBarEdit(int column) const {
    return column >= 0 && column < static_cast<int>(m_filterEdits.size())
               ? m_filterEdits[static_cast<size_t>(column)]
               : nullptr;
}

QString KivGridView::filterText(int column) const {
    QLineEdit* e = filterBarEdit(column);
    return e ? e->text() : QString();
}

void KivGridView::setFilterText(int column, const QString& text) {
    if (QLineEdit* e = filterBarEdit(column)) e->setText(text);
}

// ---- fixed columns ----

void KivGridView::rebuildFixed() {
    std::vector<int> fixed;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)].fixed) fixed.push_back(i);
    std::stable_sort(fixed.begin(), fixed.end(), [this](int a, int b) {
        return m_columns[static_cast<size_t>(a)].fixedOrder < m_columns[static_cast<size_t>(b)].fixedOrder;
    });
    // Fixed columns first, in their order; the others after them in column order.
    std::vector<int> order = fixed;
    for (int i = 0; i < columnCount(); ++i)
        if (!m_columns[static_cast<size_t>(i)].fixed) order.push_back(i);
    auto arrange = [&order](QHeaderView* header, size_t count) {
        for (size_t visual = 0; visual < count; ++visual) {
            const int from = header->visualIndex(order[visual]);
            if (from != static_cast<int>(visual)) header->moveSection(from, static_cast<int>(visual));
        }
    };
    arrange(horizontalHeader(), order.size());
    if (fixed.empty()) {
        delete m_fixedView;
        m_fixedView = nullptr;
        delete m_fixedHeader;
        m_fixedHeader = nullptr;
        return;
    }
    if (!m_fixedView) {
        // A second view over the same rows, marks and painting, laid over the left edge; its
        // headings are a header of their own over the grid's.
        m_fixedView = new QTableView(this);
        m_fixedView->setObjectName(QStringLiteral("fixedColumns"));
        m_fixedView->setModel(m_model);
        m_fixedView->setSelectionModel(selectionModel());
        m_fixedView->setItemDelegate(m_delegate);
        m_fixedView->setFocusPolicy(Qt::NoFocus);
        m_fixedView->setSelectionMode(QAbstractItemView::NoSelection);
        m_fixedView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_fixedView->setShowGrid(false);
        m_fixedView->setFrameShape(QFrame::NoFrame);
        m_fixedView->verticalHeader()->hide();
        m_fixedView->horizontalHeader()->hide();
        m_fixedView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_fixedView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_fixedView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_fixedView->viewport()->installEventFilter(this);
        connect(m_fixedView->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
                &QScrollBar::setValue);
        connect(verticalScrollBar(), &QScrollBar::valueChanged, m_fixedView->verticalScrollBar(),
                &QScrollBar::setValue);
        m_fixedHeader = new QHeaderView(Qt::Horizontal, this);
        m_fixedHeader->setObjectName(QStringLiteral("fixedHeadings"));
        m_fixedHeader->setModel(m_model);
        m_fixedHeader->setSectionResizeMode(QHeaderView::Fixed);
        m_fixedHeader->setHighlightSections(false);
        m_fixedHeader->viewport()->installEventFilter(this);
    }
    m_fixedView->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    for (int i = 0; i < columnCount(); ++i) {
        const bool isFixed = m_columns[static_cast<size_t>(i)].fixed;
        m_fixedView->setColumnHidden(i, !isFixed || isColumnHidden(i));
        m_fixedHeader->setSectionHidden(i, !isFixed || isColumnHidden(i));
    }
    arrange(m_fixedView->horizontalHeader(), fixed.size());
    arrange(m_fixedHeader, fixed.size());
    m_fixedView->show();
    m_fixedHeader->show();
    placeFixed();
}

void KivGridView::placeFixed() {
    if (!m_fixedView) return;
    int width = 0;
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[static_cast<size_t>(i)].fixed && !isColumnHidden(i)) {
            m_fixedView->setColumnWidth(i, columnWidth(i));
            m_fixedHeader->resizeSection(i, columnWidth(i));
            width += columnWidth(i);
        }
    const QRect vg = viewport()->geometry();
    m_fixedView->setGeometry(vg.left(), vg.top(), qMin(width, vg.width()), vg.height());
    m_fixedView->verticalScrollBar()->setValue(verticalScrollBar()->value());
    const QRect hg = horizontalHeader()->geometry();
    m_fixedHeader->setGeometry(hg.left(), hg.top(), qMin(width, hg.width()), hg.height());
    m_fixedHeader->setVisible(!horizontalHeader()->isHidden());
    m_fixedView->raise();
    m_fixedHeader->raise();
    if (m_filterBar) m_filterBar->raise();
}

} // namespace kivra
