#pragma once

#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "platform/dao/DaoTypes.h"
#include "platform/grid/GridStyle.h"
#include "shell_ui/comDialogForm.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolButton;

namespace kivra {

class KivGridView;
class RecordsetTableModel;
class comStatusBarController;
class comTDBGridLayout;
class comTDBGridSelController;

// The list of all persons, a child window of the main window. The same class is the body of the
// modal picker kivReferenzPersonenliste, which picks one person instead of editing; the two
// differ in their buttons, their settings section, the starting condition and the keys the
// window handles itself.
//
// The rows come from one statement over PERSONEN with the computed column _LANDPLZ (country,
// "-", postal code), restricted by one condition (from the filter bar or a stored filter) and
// ordered by the data field of the sort column.
class kivPersonenliste : public comDialogForm, public comFormCommands, public comFormRefresh {
    Q_OBJECT
public:
    explicit kivPersonenliste(QWidget* parent = nullptr);
    ~kivPersonenliste() override;

    Q_INVOKABLE void setPersonenlisteRS();

    // The members the frame and the broadcasts call.
    bool doFilter(bool simulate) override;
    std::optional<QTableView*> getExportDBGrid() override;
    std::optional<dao::RecordsetPtr> getExportRecordset() override;
    std::optional<comTDBGridSelController*> getMarkierenSelectionController() override;
    std::optional<qint32> getReportkey() override;
    std::optional<QString> getReportKeyType() override;
    std::optional<QString> getReportCategory() override;
    void updateKEY(qint32 key) override;

    // The statement's text for a condition (without "WHERE"), a sort field and a direction.
    // sortField may be the SQL that reads a field as its kind (readAsItsKind).
    static QString listStatement(const QString& condition, const QString& sortField, bool ascending);
    // The SQL that reads a field of the persons (or the computed column) as its kind: a user
    // field's column by the user field's own reader (a date by its day, a number by its number),
    // every other field as it is stored.
    static QString readAsItsKind(const QString& field);
    // The condition made from the filter-bar texts, terms joined by " AND ".
    QString getFilterbarWhere() const;
    // A click on the heading of column c: sorts, and with the filter bar shown takes its texts.
    void headClick(int column);
    // The filter-bar texts as the condition, the sort kept: Enter in the filter bar.
    void applyFilterBar();
    // Empties the filter bar and drops the condition; the sort stays.
    void removeFilter();

    // The list state, as the last opening left it.
    QString statement() const { return m_statement; }
    QString condition() const { return m_condition; }
    QString filterName() const { return m_filterName; }
    QString sortField() const { return m_sortField; }
    int sortColumn() const { return m_sortCol; }
    bool ascending() const { return m_asc; }
    int rowCount() const;
    QString section() const { return m_section; }
    comTDBGridLayout* layoutManager() const { return m_layout.get(); }

    // The commands, as buttons, keys and the double click run them.
    void neu();
    void aendern();
    void loeschen();
    void stammbaum();
    void stammbaumKomplett();
    void toolbarButton(int index);
    void listSettings();

    KivGridView* dbgListe = nullptr;
    RecordsetTableModel* datListe = nullptr;
    QPushButton* cmdNeu = nullptr;
    QPushButton* cmdAendern = nullptr;
    QPushButton* cmdLoeschen = nullptr;
    QPushButton* cmdKivra = nullptr;
    QPushButton* cmdKivraum = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSchliessen = nullptr;
    QWidget* picTDBGToolbar = nullptr;
    QToolButton* cmdTDBGridSetup = nullptr;
    QStatusBar* statusbar = nullptr;

    void setVisible(bool visible) override;
    void reject() override;
    void done(int result) override;

protected:
    // The picker's body: section "ReferenzPersonenliste", OK instead of the editing buttons.
    kivPersonenliste(bool picker, QWidget* parent);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The picker's own steps: its caption and starting condition before the list opens, its
    // preselection after, and OK.
    virtual void beforeOpening() {}
    virtual void afterOpening() {}
    virtual void pick() {}

    // The key of the grid's current row; 0 when none can be read or the stored one names no
    // person (see keyFromStored).
    qint32 currentKey() const;
    // The key of the grid's current row for a command; none, after a message naming the person,
    // when the row's stored key is no whole number within 32 bits (Null, 2.5, 2^31).
    std::optional<qint32> currentKeyOrTell() const;
    // A field of the grid's current row; Null without one.
    Variant currentValue(const QString& field) const;
    bool isPicker() const { return m_picker; }
    dao::RecordsetPtr rowClone() const { return m_rowClone; }
    // The bookmark of the person with the key when the list's rows hold her, looked for as a
    // command that Escape stops; -1 when she is not among them or the look was stopped. where
    // names the caller in the trace of a failure.
    dao::Bookmark findPersonRow(qint32 key, const QString& where);

    QString m_condition;
    QString m_filterName;
    // A person the list never shows (0 none), whatever its condition: the picker's own person.
    qint32 m_leftOut = 0;
    // The condition the list shows now: a new one whose query the user stops gives way to it.
    QString m_shownCondition;
    QString m_shownFilterName;

private:
    void buildControls();
    void formLoad() override;
    void activated();
    void unload();
    void readListSettings();
    void storeListSettings();
    void layoutToolbar();
    QString validField(int column) const;
    void setHeadingPicture(int column, const QPixmap& picture);
    void showSortPicture();
    void closeListRecordset();
    // The condition with the person left out, as the statement applies it.
    QString shownCondition() const;
    // The statement as the recordset opens it: the list's statement with the order of ties.
    QString openedStatement() const;
    void updateButtons();
    void showCounts();
    void fetchPendingRowStyles();
    bool focusInFilterBar() const;
    // The filter-bar term of one column that is not the computed one, by what the column shows.
    QString shownValueTerm(const QString& field, const QString& format, const QString& text) const;
    // Tells each column of a date user field the reader of its days, for the search as you type.
    void markTextDayColumns();
    // The filter-bar texts replace the condition; false when they changed it.
    bool takeFilterBarTexts();
    void showFilterBarPictures();
    // After the rows were opened: the first row current at the first opening, later the person
    // of the key when the rows hold her, else none.
    void keepCurrentPerson(bool reopening, qint32 key);
    // Whether the grid shows a current row for a command to act on; without one the user is
    // told so.
    bool hasCurrentRowOrTell() const;
    // The keys of the marked rows in marking order; none when the user stopped the reading, and
    // none, after a message naming them, when a marked person's stored key names no person.
    QList<qint32> markedKeys();
    bool gridKeyDown(QKeyEvent* event);
    bool filterKeyDown(int column, QKeyEvent* event);
    bool gridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void popupEditMenu(QWidget* from, const QPoint& pos, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers);

    bool m_picker = false;
    QString m_section;
    bool m_loaded = false;
    bool m_unloaded = false;
    int m_sortCol = 0;
    bool m_asc = true;
    QString m_sortField;
    QString m_statement;
    int m_gridWidth = 0;
    // Set once the opening is over, with the window's place then: the column widths follow the
    // grid's width from then on, and closing stores the place only where the user changed it.
    bool m_settled = false;
    QRect m_placed;

    dao::RecordsetPtr m_rs;
    dao::RecordsetPtr m_rowClone;
    std::unique_ptr<comTDBGridLayout> m_layout;
    comTDBGridSelController* m_sel = nullptr;
    comStatusBarController* m_bar = nullptr;
    // Row styles by bookmark for the rows of the current opening, and rows still to look at.
    QHash<dao::Bookmark, GridStyle> m_rowStyles;
    QSet<dao::Bookmark> m_pendingRowStyles;
    bool m_rowStyleTimerSet = false;
    QPixmap m_imgSortAsc;
    QPixmap m_imgSortDesc;
    QPixmap m_imgFilterbar;
    comFirstShow m_firstActivation;
};

// Opens a new person list as a child window of the main window.
void showNewPersonenliste();

} // namespace kivra
