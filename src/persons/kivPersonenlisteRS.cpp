// The person list's statement: building and opening it with its fallbacks, sorting by a heading,
// the filter bar and stored filters, the refresh after a person changed, and the list settings.

#include "persons/kivPersonenliste.h"

#include "binding/comZusatzfelder.h"
#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/VariantFormat.h"
#include "selection/comFilter.h"
#include "shell_ui/comStatusBarController.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <optional>

namespace kivra {

namespace {

const QString landPlz = QStringLiteral("_LANDPLZ");

QString app() {
    return QCoreApplication::applicationName();
}

// The filter bar's term of the country and postal code column. The column shows "DE-80331": a
// term that can only be a postal code ("8", a digit first: no country begins so) finds the postal
// codes; one with letters finds what the column shows, and is put as country and postal code
// apart, so the index of country and postal code serves it instead of the joined text of every
// person. A term with a wildcard in the country's part keeps the joined text.
QString landPlzTerm(const QString& text) {
    const QString shown =
        QStringLiteral("([LAND] & \"-\" & [PLZ]) LIKE ") + dao::sqlQuote(text + QLatin1Char('*'));
    if (text.front().isDigit()) return QStringLiteral("[PLZ] LIKE ") + dao::sqlQuote(text + QLatin1Char('*'));
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString country = dash < 0 ? text : text.left(dash);
    static const QRegularExpression wildcard(QStringLiteral("[*?#\\[]"));
    if (country.contains(wildcard)) return shown;
    // Letters alone: the beginning of the country.
    if (dash < 0) return QStringLiteral("[LAND] LIKE ") + dao::sqlQuote(text + QLatin1Char('*'));
    // A person without a country shows "-80331".
    const QString sameCountry = country.isEmpty() ? QStringLiteral("([LAND] Is Null OR [LAND] = '')")
                                                  : QStringLiteral("[LAND] = ") + dao::sqlQuote(country);
    const QString code = text.mid(dash + 1);
    const QString split = code.isEmpty() ? sameCountry
                                         : sameCountry + QStringLiteral(" AND [PLZ] LIKE ") +
                                               dao::sqlQuote(code + QLatin1Char('*'));
    if (country.isEmpty()) return QLatin1Char('(') + split + QLatin1Char(')');
    // A country that holds a "-" itself (another tool's) is still found by what the column shows.
    return QLatin1Char('(') + split + QStringLiteral(" OR [LAND] LIKE ") +
           dao::sqlQuote(country + QStringLiteral("-*")) + QStringLiteral(" AND ") + shown + QLatin1Char(')');
}

// How the list reads a field of the persons (qualified or not): a user field by its own reader.
ZusatzfeldReading readingOf(const QString& field) {
    if (field.isEmpty() || field == landPlz) return {};
    return zusatzfeldReading(zusatzfeldArtOfTable(QStringLiteral("PERSONEN")),
                             field.section(QLatin1Char('.'), -1));
}

// The file beside the database that the failure being handled names as another account's
// (see dao::DaoError::refusedBesideFile); empty for any other failure.
QString refusedBesideFile() {
    try {
        throw;
    } catch (const dao::DaoError& e) {
        return e.refusedBesideFile();
    } catch (...) {
        return QString();
    }
}

} // namespace

QString kivPersonenliste::listStatement(const QString& condition, const QString& sortField, bool ascending) {
    QString sql = QStringLiteral("SELECT *, [LAND] & \"-\" & [PLZ] As _LANDPLZ FROM PERSONEN ");
    if (!condition.isEmpty()) sql += QStringLiteral("WHERE ") + condition;
    if (!sortField.isEmpty()) {
        const QString direction = ascending ? QString() : QStringLiteral(" DESC");
        sql += QStringLiteral(" ORDER BY ");
        if (sortField == landPlz)
            sql += QStringLiteral("LAND ") + direction + QStringLiteral(", PLZ ") + direction;
        else
            sql += sortField + (ascending ? QString() : QStringLiteral(" DESC"));
    }
    return sql;
}

QString kivPersonenliste::readAsItsKind(const QString& field) {
    return readingOf(field).sqlValue(field);
}

QString kivPersonenliste::shownCondition() const {
    if (m_leftOut == 0) return m_condition;
    // A row whose key is Null is no person the list could leave out by mistake: it stays.
    const QString out =
        QStringLiteral("([KEY] Is Null OR [KEY] <> ") + QString::number(m_leftOut) + QLatin1Char(')');
    return m_condition.trimmed().isEmpty() ? out
                                           : out + QStringLiteral(" AND (") + m_condition + QLatin1Char(')');
}

QString kivPersonenliste::openedStatement() const {
    // Persons of one value of the sort column stand in the order they were stored, whatever
    // indexes the folder has: an index that begins with the column (country and postal code for
    // LAND), walked either way, would otherwise order them by its own further columns.
    if (!m_sortField.isEmpty()) return m_statement + QStringLiteral(", PERSONEN.rowid");
    return m_statement;
}

void kivPersonenliste::markTextDayColumns() {
    // The columns may have changed since the last opening (the list settings).
    for (int i = 0; i < dbgListe->columnCount(); ++i) {
        const ZusatzfeldReading reading = readingOf(validField(i));
        const QString reader = reading.kind == ZusatzfeldReading::Kind::Day ? reading.sqlReader() : QString();
        if (dbgListe->column(i).textDayReader == reader) continue;
        KivGridColumn c = dbgListe->column(i);
        c.textDayReader = reader;
        dbgListe->setColumn(i, c);
    }
}

int kivPersonenliste::rowCount() const {
    return datListe->rowCount();
}

QString kivPersonenliste::validField(int column) const {
    // The layout is stored where the user may edit it: only a column of the persons or the
    // computed column may reach the statement; any other counts as no column at all.
    if (column < 0 || column >= dbgListe->columnCount()) return QString();
    const QString field = dbgListe->column(column).dataField;
    if (field.compare(landPlz, Qt::CaseInsensitive) == 0) return landPlz;
    if (!field.isEmpty() && FieldExists(mandantDatabase, QStringLiteral("PERSONEN"), field)) return field;
    return QString();
}

void kivPersonenliste::readListSettings() {
    m_sortCol = static_cast<qint16>(CLngErrorless(
        Variant(GetSetting(app(), m_section, QStringLiteral("ListeSortCol"), QStringLiteral("0")))));
    m_asc = CBoolErrorless(
        Variant(GetSetting(app(), m_section, QStringLiteral("ListeSortAsc"), QStringLiteral("True"))));
    // The picker of a father or a mother has set its own condition already.
    if (m_picker && !m_condition.isEmpty()) return;
    if (CBoolErrorless(
            Variant(GetSetting(app(), m_section, QStringLiteral("LoadFilter"), QStringLiteral("False"))))) {
        m_condition = GetSetting(app(), m_section, QStringLiteral("Where"), QString());
        m_filterName = GetSetting(app(), m_section, QStringLiteral("Filter"), QString());
    }
}

void kivPersonenliste::storeListSettings() {
    const auto store = [this](const char* key, const QString& value) {
        try {
            SaveSetting(app(), m_section, QLatin1String(key), value);
        } catch (...) {
        }
    };
    store("ListeSortCol", QString::number(m_sortCol));
    store("ListeSortAsc", m_asc ? QStringLiteral("True") : QStringLiteral("False"));
    store("Where", m_condition);
    store("Filter", m_filterName);
}

void kivPersonenliste::closeListRecordset() {
    datListe->setRecordset(nullptr);
    for (dao::RecordsetPtr* rs : {&m_rowClone, &m_rs}) {
        dao::closeQuietly(*rs);
        rs->reset();
    }
}

void kivPersonenliste::setPersonenlisteRS() {
    // The person current before a new sort or filter stays current when the new rows hold her;
    // the first opening starts at the first row.
    const bool reopening = m_rs != nullptr;
    const qint32 currentBefore = reopening ? currentKey() : 0;
    closeListRecordset();
    // Bookmarks name the rows of one opening only.
    m_rowStyles.clear();
    m_pendingRowStyles.clear();

    markTextDayColumns();
    m_sortField = validField(m_sortCol);
    if (m_sortField.isEmpty()) {
        m_sortCol = 0;
        m_sortField = validField(0);
    }

    // Why the persons cannot be read, with advice where there is one; the list stays empty.
    const auto tellUnreadable = [this](const QString& description, const QString& advice) {
        showMessage(msgText(QStringLiteral("Die Personen der Datenbank '$0' können nicht gelesen werden: $1"),
                            {mandantDatabase ? mandantDatabase->Name() : QString(), Variant(description)}) +
                        advice,
                    msgCritical);
        writeLog(m_section + QStringLiteral(": SQL = '") + m_statement + QLatin1Char('\''));
        m_rs.reset();
    };
    int retry = 0;
    // The command of the opening: it lasts while the rows are shown and the person current before
    // is looked for among them, so that look is stopped by Escape too and what was typed meanwhile
    // ends with it instead of reaching the list afterwards.
    std::optional<comBusyCancelScope> running;
    for (;;) {
        m_statement = listStatement(shownCondition(), readAsItsKind(m_sortField), m_asc);
        running.reset();
        try {
            running.emplace();
            if (!mandantDatabase) throw RuntimeException(runtimeError(91));
            // The condition may be the user's own SQL (a stored filter, the settings file): it
            // runs as one read-only query and can change nothing. A read-only dynaset reads the
            // rows the grid shows, not all of them, when the list opens.
            m_rs = mandantDatabase->OpenRecordset(openedStatement(), dao::dbOpenDynaset,
                                                  dao::dbReadOnly | dao::dbOnlyQuery);
            // The grid counts the rows at once: the whole query runs here, where it can be
            // stopped, and not later in the grid.
            m_rs->RecordCount();
            m_shownCondition = m_condition;
            m_shownFilterName = m_filterName;
            break;
        } catch (...) {
            const RuntimeError failure = currentFailure();
            const QString refusedBeside = refusedBesideFile();
            const bool stopped = running && running->canceled();
            running.reset();
            if (stopped) {
                // Stopped by the user: the list goes back to the condition it showed, and when that
                // one is stopped too, to none.
                m_rs.reset();
                if (m_condition == m_shownCondition) {
                    m_shownCondition.clear();
                    m_shownFilterName.clear();
                }
                if (m_condition.isEmpty()) break;
                m_condition = m_shownCondition;
                m_filterName = m_shownFilterName;
                continue;
            }
            if (!refusedBeside.isEmpty()) {
                // Another account's file beside the database kept the rows from being read: the
                // database and the filter may be whole, so neither a repair nor a restore nor
                // dropping the filter helps; the words name that file and its owner.
                tellUnreadable(failure.description, QString());
                break;
            }
            if (retry == 0 && failure.number == dao::err::AmbiguousField) {
                m_sortField = FieldExists(mandantDatabase, QStringLiteral("PERSONEN"), m_sortField)
                                  ? QStringLiteral("PERSONEN.") + m_sortField
                                  : QString();
                retry = 1;
            } else if (retry < 2 && m_condition.isEmpty()) {
                // No filter is set, so none is to blame: the persons themselves cannot be read.
                tellUnreadable(failure.description,
                               QStringLiteral("\r\nPrüfen Sie die Datenbank mit 'Datenbanken reparieren' "
                                              "oder stellen Sie sie aus einer Datensicherung wieder her."));
                break;
            } else if (retry < 2) {
                showMessage(
                    msgText(QStringLiteral("Fehler beim Anwenden des Filters!\r\n'$0'\r\nÜberprüfen Sie "
                                           "bitte die Filterdefinition! Die Filterbedingung wird nun "
                                           "entfernt!"),
                            {Variant(failure.description)}),
                    msgCritical);
                m_condition.clear();
                m_filterName.clear();
                m_sortField.clear();
                retry = 2;
            } else {
                showMessage(msgText(QStringLiteral("Unbekannter Fehler trotz entfernter Filterbedingung! \r\n"
                                                   "Fehler '$0'"),
                                    {Variant(failure.description)}),
                            msgCritical);
                writeLog(m_section + QStringLiteral(": SQL = '") + m_statement + QLatin1Char('\''));
                m_rs.reset();
                break;
            }
        }
    }

    try {
        if (m_rs) {
            m_rowClone = m_rs->Clone();
            datListe->setRecordset(m_rs);
        }
    } catch (...) {
    }
    try {
        // Said before the look for the person: the rows are known while it runs.
        if (m_bar) {
            m_bar->setFilterText(m_filterName);
            m_bar->setRecordCount(rowCount(), 0);
        }
    } catch (...) {
    }
    try {
        if (m_rs) keepCurrentPerson(reopening, currentBefore);
    } catch (...) {
    }
    running.reset();
    if (!m_sel)
        m_sel = new comTDBGridSelController(dbgListe, datListe, m_bar, this);
    else
        m_sel->recordsetChanged();
    m_sel->searchFieldChanged(m_sortField);
    updateButtons();
}

void kivPersonenliste::keepCurrentPerson(bool reopening, qint32 key) {
    if (datListe->rowCount() == 0) return;
    if (!reopening) {
        // The bound recordset stands on its first record, and so does the grid.
        dbgListe->setCurrentBookmark(datListe->bookmark(0));
        return;
    }
    if (const dao::Bookmark found = findPersonRow(key, QStringLiteral(":setPersonenlisteRS")); found >= 0) {
        dbgListe->setCurrentBookmark(found);
        return;
    }
    // The person is not among the new rows, or the look for her was stopped: no row is current,
    // so no command acts on a row the user did not choose.
    dbgListe->setCurrentIndex(QModelIndex());
}

dao::Bookmark kivPersonenliste::findPersonRow(qint32 key, const QString& where) {
    if (key == 0 || !m_rowClone) return -1;
    // Over a filter whose rows lie far apart in the list's order, her row may lie behind keys
    // not yet read: the look is a command (the caller's, where one runs), the windows get their
    // turn between its short steps, and Escape gives it up.
    comBusyCancelScope looking;
    comTurnByClock turn;
    try {
        const bool whole = m_rowClone->findFirstInSteps(QStringLiteral("[KEY]=") + QString::number(key), [&] {
            turn();
            return looking.canceled();
        });
        // Taken now: the windows' turn as the look ends may move the clone (a row's style).
        return whole && !looking.canceled() && !m_rowClone->NoMatch() ? m_rowClone->Bookmark() : -1;
    } catch (...) {
        if (!looking.canceled()) writeTrace(errorLogLine(objectName() + where, currentFailure()));
        return -1;
    }
}

// ---- headings and the filter bar ----

void kivPersonenliste::setHeadingPicture(int column, const QPixmap& picture) {
    if (column < 0 || column >= dbgListe->columnCount()) return;
    KivGridColumn c = dbgListe->column(column);
    c.headingPicture = picture;
    dbgListe->setColumn(column, c);
}

void kivPersonenliste::showSortPicture() {
    setHeadingPicture(m_sortCol, m_asc ? m_imgSortAsc : m_imgSortDesc);
}

QString kivPersonenliste::getFilterbarWhere() const {
    QStringList terms;
    for (int i = 0; i < dbgListe->columnCount(); ++i) {
        QString text = dbgListe->filterText(i);
        // No value holds a control character, and a NUL would cut the statement short in the
        // engine: they are dropped before the condition is built.
        text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        if (text.trimmed().isEmpty()) continue;
        const QString field = validField(i);
        if (field.isEmpty()) continue;
        if (field == landPlz) {
            terms << landPlzTerm(text);
        } else {
            terms << shownValueTerm(field, dbgListe->column(i).numberFormat, text);
        }
    }
    return terms.join(QStringLiteral(" AND "));
}

QString kivPersonenliste::shownValueTerm(const QString& field, const QString& format,
                                         const QString& text) const {
    int type = dao::dbText;
    try {
        if (m_rs) type = m_rs->Fields(field).Type();
    } catch (...) {
    }
    // Every column finds what it shows, whatever its kind: "12.03" a birthday of the twelfth of
    // March also in a column of kind "Text", "Ja" a yes, never the numbers stored underneath; a
    // column that shows the days of a date field also the days the text means ("1980" the year),
    // and so does the column of a date user field, whose days are kept as text.
    const ZusatzfeldReading reading = readingOf(field);
    return KivGridView::typedTextCondition(
        field, type, format, text, text + QLatin1Char('*'),
        reading.kind == ZusatzfeldReading::Kind::Day ? reading.sqlValue(field) : QString());
}

bool kivPersonenliste::takeFilterBarTexts() {
    bool unchanged = true;
    const QString where = getFilterbarWhere();
    if (where.trimmed().isEmpty()) {
        if (!m_condition.trimmed().isEmpty()) {
            unchanged = false;
            m_condition.clear();
            m_filterName.clear();
        }
    } else {
        if (where != m_condition) unchanged = false;
        m_condition = where;
        m_filterName = QStringLiteral("Filterbar");
    }
    return unchanged;
}

void kivPersonenliste::showFilterBarPictures() {
    for (int i = 0; i < dbgListe->columnCount(); ++i) {
        if (!dbgListe->filterText(i).trimmed().isEmpty())
            setHeadingPicture(i, m_imgFilterbar);
        else if (i != m_sortCol)
            setHeadingPicture(i, QPixmap());
    }
}

void kivPersonenliste::applyFilterBar() {
    // Only the filter changes: the list keeps its sort column and direction.
    if (dbgListe->filterBarVisible()) takeFilterBarTexts();
    showSortPicture();
    if (dbgListe->filterBarVisible()) showFilterBarPictures();
    setPersonenlisteRS();
    if (!m_rs) reject();
}

void kivPersonenliste::headClick(int column) {
    const bool filterBar = dbgListe->filterBarVisible();
    const bool unchanged = !filterBar || takeFilterBarTexts();
    if (column == m_sortCol && unchanged) {
        m_asc = !m_asc;
    } else {
        setHeadingPicture(m_sortCol, QPixmap());
        m_asc = true;
        m_sortCol = column;
    }
    showSortPicture();
    if (filterBar) showFilterBarPictures();
    setPersonenlisteRS();
    if (!m_rs) reject();
}

void kivPersonenliste::removeFilter() {
    for (int i = 0; i < dbgListe->columnCount(); ++i) {
        dbgListe->setFilterText(i, QString());
        setHeadingPicture(i, QPixmap());
    }
    showSortPicture();
    m_condition.clear();
    m_filterName.clear();
    setPersonenlisteRS();
    dbgListe->setFocus();
}

bool kivPersonenliste::doFilter(bool simulate) {
    if (simulate) return true;
    QString where = m_condition;
    QString name = m_filterName;
    if (!comFilterSelect(QStringLiteral("PERSONEN"), where, name)) return true;
    m_condition = where;
    m_filterName = name;
    setPersonenlisteRS();
    return true;
}

// ---- refresh ----

void kivPersonenliste::updateKEY(qint32 key) {
    int p = -1;
    int f = 0;
    const QModelIndex current = dbgListe->currentIndex();
    if (m_rs && current.isValid()) p = current.row();
    if (p != -1) {
        const int first = datListe->rowOfBookmark(dbgListe->firstVisibleBookmark());
        f = first < 0 ? 0 : first;
    }
    setPersonenlisteRS();
    if (!m_rs) return;
    const int r = rowCount();
    if (p >= r || p == -1) p = r - 1;
    if (f >= r - 1) f = 0;
    if (p == -1) return;
    dbgListe->setFirstVisibleBookmark(datListe->bookmark(f));
    const qint32 newest = CLngErrorless(DLookUp(
        QStringLiteral("KeyValue"), QStringLiteral("SELECT KeyValue FROM NUMMERN WHERE [KEYNAME]='KEY'"),
        mandantDatabase, Variant(0)));
    int position = p;
    if (key > 0 && key == newest) {
        if (const dao::Bookmark found = findPersonRow(key, QStringLiteral(":updateKEY")); found >= 0) {
            const int row = datListe->rowOfBookmark(found);
            if (row >= 0) position = row;
        }
    }
    if (m_sel) m_sel->doMark(position);
    const QList<dao::Bookmark> marked = dbgListe->marks().items();
    if (!marked.isEmpty()) dbgListe->setCurrentBookmark(marked.first());
}

} // namespace kivra
