/*
 * Runs one group of lists in which the columns of a print list are chosen, and supplies the
 * default heading and size a new column starts with. The arrow buttons, double clicks and the
 * space key all lead to the same add, remove and change methods. A column has no object of its
 * own: field, heading and size belong together only by having the same row in three lists. Methods
 * that touch these lists together set m_syncing, so the selection and scroll handlers do not
 * answer each other. Stored texts enter through load and leave through joined.
 */
#include "printing/comDrucklistenFelder.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comInputBox.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kivra {

namespace {

// The result is text, not a number, because a leading ">" or "^" is part of the size and is stored
// with it. Types without a case of their own get "15", the same value defaultFieldSize uses when
// it finds no column.
QString sizeByType(int type, int length) {
    switch (type) {
    case dao::dbText:
        // Short texts get one extra place and long ones are capped: length 5 gives "6", length 6
        // also gives "6", and length 80 gives "50".
        return QString::number(qMin(length < 6 ? length + 1 : length, 50));
    case dao::dbDouble:
    case 19: // Numeric
        return QStringLiteral(">9");
    case dao::dbInteger:
    case dao::dbLong:
        return QStringLiteral(">6");
    case dao::dbDate:
        return QStringLiteral("12");
    case dao::dbCurrency:
        return QStringLiteral(">10");
    case dao::dbBoolean:
        return QStringLiteral("^4");
    default:
        return QStringLiteral("15");
    }
}

// The width is fixed but the height has only a minimum, so extra room in the dialog makes the
// lists taller, never wider.
QListWidget* makeList(QWidget* parent, const QString& name, int widthTwips) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setFixedWidth(designPixels(widthTwips));
    list->setMinimumHeight(designPixels(1200));
    return list;
}

QPushButton* makeArrow(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    setEnterRule(b);
    b->setFixedWidth(designPixels(450));
    return b;
}

} // namespace

// Each path that finds no matching column ends in the fallback, including an exception on the way,
// so adding a field does not fail for want of a type. "BEZIEHUNGEN" is handled apart from the
// table definitions: its columns are those of the statement the hook returns, and an empty
// statement also gives the fallback.
QString defaultFieldSize(const QString& table, const QString& field) {
    const QString fallback = QStringLiteral("15");
    if (table.isEmpty() || !mandantDatabase) return fallback;
    try {
        if (table == QLatin1String("BEZIEHUNGEN")) {
            const QString statement =
                callHook(hooks().relationSQL, "relationSQL", QString(), QStringLiteral("Beziehungen"), 1);
            if (statement.isEmpty()) return fallback;
            // Only the column names and types of the result are looked at; no record is read, so
            // an empty result serves as well as a full one.
            dao::RecordsetPtr rs = mandantDatabase->OpenRecordset(statement, dao::dbOpenSnapshot,
                                                                  dao::dbReadOnly | dao::dbOnlyQuery);
            QString size = fallback;
            for (int i = 0; i < rs->FieldCount(); ++i) {
                const dao::Field f = rs->Fields(i);
                if (f.Name() == field) {
                    size = sizeByType(f.Type(), f.Size());
                    break;
                }
            }
            rs->Close();
            return size;
        }
        // The name is only looked up among the definitions, never put into a statement.
        const dao::TableDef def = mandantDatabase->TableDefs(table);
        for (const dao::Field& f : def.fields())
            if (f.Name() == field) return sizeByType(f.Type(), f.Size());
    } catch (...) {
        // A table the data folder lacks, or a statement that will not open: no type to go by.
    }
    return fallback;
}

// Only the first dot separates and only white space starts a new word: "PERSONEN.VOR NAME" gives
// "Vor Name", while "PERSONEN.VOR_NAME" gives "Vor_name". A name without a dot is used whole.
QString defaultFieldHeading(const QString& field) {
    const int dot = field.indexOf(QLatin1Char('.'));
    QString heading = dot >= 0 ? field.mid(dot + 1) : field;
    bool wordStart = true;
    for (QChar& c : heading) {
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = c.isSpace();
    }
    return heading;
}

// The separator is removed after the box closes, so an answer of just "|" becomes empty, and
// changeEntry then treats it like a cancelled box.
QString askFieldText(const QString& prompt, const QString& title, const QString& defaultText) {
    QString answer = InputBox(prompt, title, defaultText);
    answer.remove(QLatin1Char('|'));
    return answer;
}

QStringList sortedChoices(QStringList entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

// The text must be read before clear, which would lose it. The earlier blocking state is put back
// instead of plain false, so a caller that had already blocked the signals keeps them blocked.
void setChoiceList(QComboBox* combo, const QStringList& entries) {
    const QString text = combo->currentText();
    const bool blocked = combo->blockSignals(true);
    combo->clear();
    combo->addItems(entries);
    // Filling an empty combo box can make its first entry current, so the selection is taken back
    // before the text is restored.
    combo->setCurrentIndex(-1);
    // This has an effect only on an editable combo box; one with a closed list would not get its
    // text back.
    combo->setEditText(text);
    combo->blockSignals(blocked);
}

// The table is passed as a function and not as text, because it can change while the dialog is
// open; addField asks for it anew each time. The controls are children of the parent widget, which
// therefore deletes them.
comDrucklistenFeldgruppe::comDrucklistenFeldgruppe(QWidget* parent, bool detail,
                                                   std::function<QString()> tableText)
    : QObject(parent), m_detail(detail), m_tableText(std::move(tableText)) {
    const QString suffix = detail ? QStringLiteral("2") : QString();
    lstFieldList = makeList(parent, QStringLiteral("lstFieldList") + suffix, 2400);
    cmdAdd = makeArrow(parent, QStringLiteral("cmdAdd") + suffix, QStringLiteral(">"));
    cmdRemove = makeArrow(parent, QStringLiteral("cmdRemove") + suffix, QStringLiteral("<"));
    lstFelder = makeList(parent, QStringLiteral("lstFelder") + suffix, 2400);
    lstTitel = makeList(parent, QStringLiteral("lstTitel") + suffix, 2400);
    lstSize = makeList(parent, QStringLiteral("lstSize") + suffix, 1200);

    connect(cmdAdd, &QPushButton::clicked, this, &comDrucklistenFeldgruppe::addField);
    connect(cmdRemove, &QPushButton::clicked, this, &comDrucklistenFeldgruppe::removeField);
    connect(lstFieldList, &QListWidget::itemDoubleClicked, this, [this] { addField(); });
    connect(lstFelder, &QListWidget::itemDoubleClicked, this, [this] { removeField(); });
    connect(lstTitel, &QListWidget::itemDoubleClicked, this, [this] { changeHeading(); });
    connect(lstSize, &QListWidget::itemDoubleClicked, this, [this] { changeSize(); });
    // Only the three parallel lists follow each other. The available fields stay out, since their
    // rows have no counterpart in the other lists.
    for (QListWidget* list : parallel()) {
        connect(list, &QListWidget::currentRowChanged, this, [this](int row) { selectRow(row); });
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, list] { alignTops(list); });
    }
    for (QListWidget* list : {lstFieldList, lstFelder, lstTitel, lstSize})
        list->installEventFilter(this);
}

// The group takes grid columns 0 to 4, with the labels in the given row and the lists below them;
// column 1 holds the arrows, which the stretches above and below keep centred. A second group must
// start at least two rows further down.
void comDrucklistenFeldgruppe::placeInto(QGridLayout* grid, int row) {
    QWidget* parent = lstFieldList->parentWidget();
    grid->addWidget(new QLabel(QStringLiteral("Verfügbare Felder"), parent), row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Gewählte Felder"), parent), row, 2);
    grid->addWidget(new QLabel(QStringLiteral("Überschriften"), parent), row, 3);
    grid->addWidget(new QLabel(QStringLiteral("Größen"), parent), row, 4);
    grid->addWidget(lstFieldList, row + 1, 0);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(cmdAdd);
    arrows->addWidget(cmdRemove);
    arrows->addStretch();
    grid->addLayout(arrows, row + 1, 1);
    grid->addWidget(lstFelder, row + 1, 2);
    grid->addWidget(lstTitel, row + 1, 3);
    grid->addWidget(lstSize, row + 1, 4);
}

// One entry is appended to each parallel list, which keeps their rows matched. The field also
// stays among the available ones, so it can be chosen more than once.
void comDrucklistenFeldgruppe::addField() {
    QListWidgetItem* selected = lstFieldList->currentItem();
    if (!selected) return;
    const QString field = selected->text();
    lstFelder->addItem(field);
    lstTitel->addItem(m_detail ? QStringLiteral(" ") : defaultFieldHeading(field));
    lstSize->addItem(defaultFieldSize(m_tableText ? m_tableText() : QString(), field));
}

// The row comes from the field list and applies to all three. While the entries are taken out the
// lists differ in length, so m_syncing holds back selectRow; the call at the end then gives all
// three the row that the field list has moved to, or none when it is empty.
void comDrucklistenFeldgruppe::removeField() {
    const int row = lstFelder->currentRow();
    if (row < 0) return;
    m_syncing = true;
    // takeItem hands the entry over to the caller, so it must be deleted here; for a list too
    // short to have the row it returns null, which delete ignores.
    for (QListWidget* list : {lstSize, lstTitel, lstFelder})
        delete list->takeItem(row);
    m_syncing = false;
    selectRow(lstFelder->currentRow());
}

void comDrucklistenFeldgruppe::changeHeading() {
    changeEntry(lstTitel, QStringLiteral("Überschrift"), QStringLiteral("Überschrift ändern..."));
}

void comDrucklistenFeldgruppe::changeSize() {
    changeEntry(lstSize, QStringLiteral("Größe"), QStringLiteral("Größe ändern..."));
}

// An empty answer means cancelled, so an entry cannot be emptied this way; typing one blank gives
// a heading that looks empty.
void comDrucklistenFeldgruppe::changeEntry(QListWidget* list, const QString& prompt, const QString& title) {
    QListWidgetItem* item = list->currentItem();
    if (!item) return;
    const QString answer = askFieldText(prompt, title, item->text());
    if (answer.isEmpty()) return;
    item->setText(answer);
}

void comDrucklistenFeldgruppe::clearAvailable() {
    lstFieldList->clear();
}

void comDrucklistenFeldgruppe::clearChosen() {
    m_syncing = true;
    for (QListWidget* list : parallel())
        list->clear();
    m_syncing = false;
}

// Entries are appended to what is there, so a group already filled needs clearChosen first. Empty
// parts are kept: "A||C" gives three rows with an empty one in the middle, which keeps later
// headings and sizes beside their fields. The three texts may give different numbers of entries.
void comDrucklistenFeldgruppe::load(const Variant& fields, const Variant& headings, const Variant& sizes) {
    const QList<std::pair<QListWidget*, const Variant*>> parts = {
        {lstFelder, &fields}, {lstTitel, &headings}, {lstSize, &sizes}};
    m_syncing = true;
    for (const auto& [list, value] : parts) {
        if (value->isNull()) continue;
        const QString text = CStrErrorless(*value);
        if (text.isEmpty()) continue;
        list->addItems(text.split(QLatin1Char('|')));
    }
    m_syncing = false;
}

// The field list sets the number of parts for all three texts. With three fields and the headings
// "x" and "y" the result is "x|y|"; entries beyond the last field are dropped.
QString comDrucklistenFeldgruppe::joined(const QListWidget* list) const {
    QStringList parts;
    for (int i = 0; i < lstFelder->count(); ++i)
        parts.append(i < list->count() ? list->item(i)->text() : QString());
    return parts.join(QLatin1Char('|'));
}

QString comDrucklistenFeldgruppe::storedFields() const {
    return joined(lstFelder);
}

QString comDrucklistenFeldgruppe::storedHeadings() const {
    return joined(lstTitel);
}

QString comDrucklistenFeldgruppe::storedSizes() const {
    return joined(lstSize);
}

int comDrucklistenFeldgruppe::columnCount() const {
    return lstFelder->count();
}

// Setting the row makes each list report a change, which would lead straight back here; the flag
// ends that loop. A list too short for the row loses its selection instead of keeping one that
// belongs to another column.
void comDrucklistenFeldgruppe::selectRow(int row) {
    if (m_syncing) return;
    m_syncing = true;
    for (QListWidget* list : parallel()) {
        if (row >= 0 && row < list->count())
            list->setCurrentRow(row);
        else
            list->setCurrentRow(-1);
    }
    m_syncing = false;
}

// Moving the other scroll bars would call this again for each of them, hence the flag. A scroll
// bar limits the value to its own range, so a shorter list stops at its end.
void comDrucklistenFeldgruppe::alignTops(QListWidget* source) {
    if (m_syncing) return;
    m_syncing = true;
    const int top = source->verticalScrollBar()->value();
    for (QListWidget* list : parallel())
        if (list != source) list->verticalScrollBar()->setValue(top);
    m_syncing = false;
}

// The action runs on release and skips auto-repeat, so holding the space key down adds or removes
// one field and not a whole series. The event is not consumed; the list still receives it.
bool comDrucklistenFeldgruppe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        if (watched == lstFieldList)
            addField();
        else if (watched == lstFelder)
            removeField();
        else if (watched == lstTitel)
            changeHeading();
        else if (watched == lstSize)
            changeSize();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivra
