#pragma once

#include "platform/grid/GridStyle.h"
#include "platform/grid/GridTableModel.h"
#include "platform/grid/MarkList.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <functional>
#include <vector>

class QHeaderView;
class QLineEdit;
class QKeyEvent;

namespace kivra {

class GridColumnModel;
class KivGridDelegate;

// A cell style of a column: the style applies to every cell whose display text matches the
// pattern, whatever the row's state (plain, marked or current).
struct GridCellStyle {
    QRegularExpression pattern;
    GridStylePtr style;
};

// One column of the grid. Widths are twips; alignment is the text's horizontal alignment.
struct KivGridColumn {
    QString caption;
    QString dataField;
    Qt::Alignment alignment = Qt::AlignLeft;
    double width = 1500;
    QString numberFormat;
    bool visible = true;
    // Fixed columns stand left of the others, in the order of fixedOrder, and do not scroll.
    bool fixed = false;
    int fixedOrder = 0;
    // Line right of the column: -1 the grid's, 0 none, 6 light grey, other values a plain line.
    int dividerStyle = -1;
    QList<GridCellStyle> cellStyles;
    QPixmap headingPicture;
    // Free for the owner of the column (the layout keeps the number of the definition here).
    int tag = 0;
    // For a field that keeps its days as text (a user field): the SQL function that reads the
    // text as a day number ("kivra_text_day"), so that the search finds the days a typed text
    // means; empty for every other field.
    QString textDayReader;

    // The alignment as the grid printers read it: 1 right, 2 centred, 0 left.
    int alignmentCode() const {
        if (alignment & Qt::AlignRight) return 1;
        if (alignment & Qt::AlignHCenter) return 2;
        return 0;
    }
};

// The grid of the list windows: a read-only table over a GridTableModel with its own columns,
// styles and marks.
// - Columns pick fields of the rows by name; without columns of its own the grid shows every
//   field under its name.
// - Painting: the grid's style, then the alternating row styles, then the style the row-style
//   handler gives (asked once per drawn row while fetchRowStyle is on), then the marked-row and
//   current-row styles, and last the cell styles whose pattern matches the cell's text.
// - Marks: the MarkList is the one record of marked rows; the view's selection model mirrors it
//   for painting, and a selection made through the selection model is taken into the list.
// - Mouse and keys: the owner's handlers see a mouse-down (also on the headings and the corner
//   cell) and a key-down first and may take them; otherwise the grid marks by its marks mode:
//   0 none, 1 every click toggles the row, 2 a plain click leaves only the clicked row marked and
//   Ctrl+click toggles it.
class KivGridView : public QTableView {
    Q_OBJECT
public:
    using MouseDownHandler = std::function<bool(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)>;
    using KeyDownHandler = std::function<bool(QKeyEvent*)>;
    using FilterKeyHandler = std::function<bool(int column, QKeyEvent*)>;
    using RowStyleHandler = std::function<void(int row, dao::Bookmark bookmark, GridStyle& style)>;

    explicit KivGridView(QWidget* parent = nullptr);
    ~KivGridView() override;

    // ---- rows ----
    // The rows to show (not owned; nullptr for none). Marks are dropped: bookmarks belong to
    // the rows that gave them.
    void setRows(GridTableModel* rows);
    GridTableModel* rows() const { return m_rows.data(); }
    int rowCount() const;

    // ---- columns ----
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    const KivGridColumn& column(int index) const;
    void setColumn(int index, const KivGridColumn& column);
    int addColumn(const KivGridColumn& column);
    void removeAllColumns();
    double columnWidthTwips(int index) const;
    void setColumnWidthTwips(int index, double twips);
    // Widens or narrows the column to the text of its heading and of the rows on screen, never
    // below the least width that a stored width gets (a whole bold value of a bounded kind).
    void sizeColumnToContent(int index);
    // The display text of a cell: the field's value in the column's format.
    QString cellText(int row, int column) const;
    // How a value shows in a format: Null as "", yes/no unformatted as "-1"/"0", "Yes/No" as
    // "Ja"/"Nein", numbers and dates in the format's pattern, texts as they are.
    static QString formatCell(const Variant& value, const QString& format);
    // A Jet condition that holds where the field (SQL as the caller writes it) of the DAO type
    // shows, in a column of the format, a text like the LIKE pattern: the filter bar and the
    // search as you type find what a column shows, not the numbers stored under a date or a
    // yes/no. A date outside the calendar, which the column shows as a number only, matches no
    // pattern.
    // Whether a field of the DAO type shows as it is stored (a text), whatever the format.
    static bool showsAsStored(int type);
    static QString shownTextCondition(const QString& field, int type, const QString& format,
                                      const QString& pattern);
    // The condition a text typed into a column's search makes (the filter bar, the search as you
    // type): where the column shows a text the pattern (the typed text's own) finds, and in a
    // column that shows the days of a date field also the days the text means, as the search
    // reader reads them (daysFromSearchText: "1980" its year, "03.1980" that month, "12.3." that
    // day of every year) or, with a time, the moment the date reader reads. A beginning of what
    // the column shows ("12.03.19") thus keeps finding what it shows. Whole days (a year, a month
    // of a year, a day) are a range of the stored day numbers, which an index on the field
    // serves. textDay: for a field that keeps its days as text (a user field, shown as stored),
    // the SQL that reads the text as a day number (Null where it reads as none); the days the
    // text means are then looked for in what it reads.
    static QString typedTextCondition(const QString& field, int type, const QString& format,
                                      const QString& typed, const QString& pattern,
                                      const QString& textDay = QString());

    // Twips per pixel of the screen the grid is on; the owner sets the program's figure.
    double twipsPerPixel() const { return m_twipsPerPixel; }
    void setTwipsPerPixel(double twips);

    // ---- look ----
    // 3 (and 4) show the whole current row in the current-row style, 2 the current cell, 5
    // nothing; the rest draw a frame around the current cell.
    int marqueeStyle() const { return m_marqueeStyle; }
    void setMarqueeStyle(int style);
    QColor deadAreaColor() const { return m_deadAreaColor; }
    void setDeadAreaColor(const QColor& colour);
    int marksMode() const { return m_marksMode; }
    void setMarksMode(int mode);
    // 0 flat, 1 3D.
    int appearance() const { return m_appearance; }
    void setAppearance(int appearance);
    // 1 single line, 0 none.
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);
    bool scrollTrack() const;
    void setScrollTrack(bool on);
    // 0 none, 1 the full text over the cell, 2 at the pointer.
    int cellTips() const { return m_cellTips; }
    void setCellTips(int mode);
    bool filterBarVisible() const { return m_filterBarVisible; }
    void setFilterBarVisible(bool visible);
    GridStyle& filterBarStyle() { return m_filterBarStyle; }
    bool alternatingRows() const { return m_alternating; }
    void setAlternatingRows(bool on);
    // The first row and every second after it; the others.
    GridStyle& row1Style() { return m_row1Style; }
    GridStyle& row2Style() { return m_row2Style; }
    // The grid's own background and text colour.
    GridStyle& gridStyle() { return m_gridStyle; }
    GridStyle& markedRowStyle() { return m_markedStyle; }
    GridStyle& currentRowStyle() { return m_currentStyle; }
    bool fetchRowStyle() const { return m_fetchRowStyle; }
    void setFetchRowStyle(bool on);
    void setRowStyleHandler(RowStyleHandler handler) { m_rowStyleHandler = std::move(handler); }
    double rowHeightTwips() const;
    // Never below leastRowHeight: a row always shows its font whole.
    void setRowHeightTwips(double twips);
    int leastRowHeight() const;
    // 0 no lines between rows, otherwise a line.
    int rowDividerStyle() const { return m_rowDivider; }
    void setRowDividerStyle(int style);
    QString layoutName() const { return m_layoutName; }
    void setLayoutName(const QString& name) { m_layoutName = name; }
    // Call after changing the styles in place.
    void restyle();

    // Named styles: false when the grid has one of that name already.
    bool addNamedStyle(const GridStylePtr& style);
    GridStylePtr namedStyle(const QString& name) const { return m_namedStyles.value(name); }

    // ---- rows on screen ----
    // The current row among the rows on screen (0 the first shown), -1 without one on screen.
    int currentDisplayRow() const;
    void setCurrentDisplayRow(int displayRow);
    int visibleRowCount() const;
    dao::Bookmark firstVisibleBookmark() const;
    void setFirstVisibleBookmark(dao::Bookmark bookmark);
    dao::Bookmark currentBookmark() const;
    void setCurrentBookmark(dao::Bookmark bookmark);
    dao::Bookmark visibleRowBookmark(int displayRow) const;
    // The display row and the column under a point of the grid; -1 where there is none.
    int rowContaining(int y) const;
    int colContaining(int x) const;
    // Whether a point of the grid lies in its corner cell: left of the columns and above the rows
    // (beside the headings and the filter strip). The scroll bar beside the headings, the headings'
    // empty room right of the last column and the strip are no corner.
    bool isCorner(const QPoint& inGrid) const;
    void refresh();

    // ---- marks ----
    const MarkList& marks() const { return m_marks; }
    bool addMark(dao::Bookmark bookmark);
    // Adds many at once (one repaint, one signal); bookmarks already marked or of no row are
    // passed over. The number added. step, when given, is called after each bookmark taken and
    // each row the selection is made to follow: a million marks take seconds, and the caller
    // gives the windows their turn from it (the marks are the same either way).
    int addMarks(const QList<dao::Bookmark>& bookmarks, const std::function<void()>& step = {});
    void removeMarkAt(int index);
    void clearMarks();
    bool isRowMarked(int row) const;

    // ---- events ----
    void setMouseDownHandler(MouseDownHandler handler) { m_mouseDown = std::move(handler); }
    void setKeyDownHandler(KeyDownHandler handler) { m_keyDown = std::move(handler); }
    void setFilterKeyHandler(FilterKeyHandler handler) { m_filterKey = std::move(handler); }

    // ---- filter bar ----
    QLineEdit* filterBarEdit(int column) const;
    QString filterText(int column) const;
    void setFilterText(int column, const QString& text);

    // ---- cell tips ----
    // The tip a cell shows at the given mode: its full text when it does not fit, as plain text.
    QString cellTipText(int row, int column) const;

    // Whether the column is the first (left) or last shown, where the current row's frame closes.
    bool isEdgeColumn(int column, bool left) const;
    // The style a cell is painted in (the painting reads it, tests may too).
    GridStyle cellStyle(int row, int column) const;
    // The font a cell's text is drawn in: the grid's, in the cell's style. A bold value that fits
    // the column in the plain font is drawn narrower until it fits in bold too, or without its
    // bold where the font cannot be narrowed: a rule's bold never cuts a value the stored widths
    // show whole.
    QFont cellFont(int row, int column) const;
    // Gives a text that hardly stands out from its background black or white instead.
    static void keepReadable(GridStyle& style);
    // The fixed columns' own view; nullptr while no column is fixed.
    QTableView* fixedView() const { return m_fixedView; }

signals:
    void marksChanged();
    void filterTextChanged(int column, const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Letters belong to the owner's search (the key-down handler): the view's own search asks the
    // model row after row on the window's thread, and makes a row current the user never chose.
    void keyboardSearch(const QString& search) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GridColumnModel;
    void applyColumn(int index);
    int leastColumnWidth(int index) const;
    void rebuildFixed();
    void placeFixed();
    void rebuildFilterBar();
    void placeFilterBar();
    int filterBarHeight() const;
    void mirrorMarks(const std::function<void()>& step = {});
    void takeSelection(const QItemSelection& selected, const QItemSelection& deselected);
    bool deliverMouseDown(QMouseEvent* event, QWidget* from);
    // The widgets whose presses are the list's own (headings, corner cell, fixed columns).
    bool ownsPress(const QWidget* widget) const;
    void markByClick(int row, Qt::KeyboardModifiers modifiers);
    const GridStyle* rowStyleOf(int row) const;
    int fieldOf(int column) const;

    // Guarded: the rows may go before the grid when both belong to one window.
    QPointer<GridTableModel> m_rows;
    GridColumnModel* m_model = nullptr;
    KivGridDelegate* m_delegate = nullptr;
    std::vector<KivGridColumn> m_columns;
    std::vector<int> m_fields; // per column: the field index in m_rows, -1 none
    bool m_ownColumns = false;
    double m_twipsPerPixel = 15;
    bool m_settingWidth = false;
    bool m_placing = false;

    int m_marqueeStyle = 3;
    QColor m_deadAreaColor;
    int m_marksMode = 2;
    int m_appearance = 0;
    int m_borderStyle = 1;
    int m_cellTips = 0;
    bool m_filterBarVisible = false;
    GridStyle m_filterBarStyle;
    bool m_alternating = false;
    GridStyle m_row1Style, m_row2Style, m_gridStyle, m_markedStyle, m_currentStyle;
    bool m_fetchRowStyle = false;
    RowStyleHandler m_rowStyleHandler;
    int m_rowDivider = 1;
    QString m_layoutName;
    QHash<QString, GridStylePtr> m_namedStyles;

    MarkList m_marks;
    bool m_mirroring = false;

    MouseDownHandler m_mouseDown;
    KeyDownHandler m_keyDown;
    FilterKeyHandler m_filterKey;

    QWidget* m_filterBar = nullptr;
    std::vector<QLineEdit*> m_filterEdits;
    QTableView* m_fixedView = nullptr;
    QHeaderView* m_fixedHeader = nullptr;

    // Row styles of the rows drawn since the last change, so each drawn row asks once.
    mutable QHash<int, GridStyle> m_rowStyles;
    mutable bool m_rowStylesClearPending = false;
};

} // namespace kivra
