/*
 * Edits one row of FILTER through two bound text controls and helps to write and try its
 * condition. Two databases are involved: the filter row is in globalDatabase, while the field list
 * and the test use the filtered table in mandantDatabase. constructor must hand over key and table
 * name before formLoad, which opens the row for editing or adding, binds the controls and fills
 * the field list. OK stores through the same edit object, after which the caller reads the change
 * flag and the key.
 */
#include "selection/comFilterEigenschaften.h"

#include "common/comBusyCancelScope.h"
#include "common/comControls.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comKeyRules.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "selection/prgKomfortfilter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

namespace kivra {

// The event filter is installed on the children that exist when its loop runs, so a control
// created after that loop would miss the dialog's Ctrl+A.
comFilterEigenschaften::comFilterEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comFilterEigenschaften"), QStringLiteral("Load"),
                        QStringLiteral("Farbe:2")) {

    Label5 = new QLabel(QStringLiteral("Bezeichnung"), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    fldAUSWAHL = new QLineEdit(this);
    fldAUSWAHL->setObjectName(QStringLiteral("fldAUSWAHL"));
    Label5->setBuddy(fldAUSWAHL);
    Label1 = new QLabel(QStringLiteral("Bedingung"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    fldWHERE = new QPlainTextEdit(this);
    fldWHERE->setObjectName(QStringLiteral("fldWHERE"));
    // Tab moves on to the next control instead of entering a tab character into the condition.
    fldWHERE->setTabChangesFocus(true);
    fldWHERE->setMinimumSize(designPixels(5400), designPixels(3000));
    Label1->setBuddy(fldWHERE);
    Label2 = new QLabel(QStringLiteral("Verfügbare Felder"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    fldFieldList = new QListWidget(this);
    fldFieldList->setObjectName(QStringLiteral("fldFieldList"));
    fldFieldList->setMinimumWidth(designPixels(2400));
    Label2->setBuddy(fldFieldList);
    cmdAdd = makeButton("cmdAdd", QStringLiteral("Feld hinzufügen"), 1500, [this] { cmdAddClick(); });
    cmdTest = makeButton("cmdTest", QStringLiteral("Bedingung testen"), 1500, [this] { cmdTestClick(); });
    makeOkCancel(cmdOK, cmdCancel, 1500, [this] { cmdOKClick(); });

    auto* grid = new QGridLayout(this);
    // Holds the window at the layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(Label5, 0, 0);
    grid->addWidget(fldAUSWAHL, 0, 1, 1, 2);
    grid->addWidget(Label1, 1, 0, 1, 2);
    grid->addWidget(Label2, 1, 2);
    grid->addWidget(fldWHERE, 2, 0, 1, 2);
    grid->addWidget(fldFieldList, 2, 2);
    grid->addWidget(cmdTest, 3, 0);
    grid->addWidget(cmdAdd, 3, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);

    // The dialog sees the keys before its controls (Ctrl+A anywhere).
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    // The signal's item is not passed on: the double click has made it the current item, and
    // cmdAddClick takes that one.
    connect(fldFieldList, &QListWidget::itemDoubleClicked, this, &comFilterEigenschaften::cmdAddClick);
}

comFilterEigenschaften::~comFilterEigenschaften() = default;

void comFilterEigenschaften::constructor(qint32 l_fikey, const QString& l_tablename) {
    m_fikey = l_fikey;
    m_tablename = l_tablename;
}

void comFilterEigenschaften::formLoad() {
    if (m_fikey != 0) {
        edit().openForEdit(globalDatabase,
                           QStringLiteral("SELECT * FROM FILTER WHERE [FIKEY]=") + QString::number(m_fikey),
                           QStringLiteral("FIKEY"));
    } else if (edit().openForAdd(globalDatabase, QStringLiteral("FILTER"), QStringLiteral("FIKEY"))) {
        try {
            // No control is bound to TABLENAME, so it is set directly on the new row; the filter
            // list selects its rows by this column.
            edit().recordset()->setValue(QStringLiteral("TABLENAME"), Variant(m_tablename));
        } catch (...) {
            writeLog(errorLogLine(QStringLiteral("comFilterEigenschaften.Load"), currentFailure()));
        }
    }
    cmdOK->setEnabled(edit().isEditable());

    if (edit().isOpen()) {
        // Binding comes before loadControls, which needs to know the controls it fills from the
        // row.
        edit().binder().addTextBox(fldAUSWAHL, edit().recordset(), QStringLiteral("AUSWAHL"));
        edit().binder().addTextBox(fldWHERE, edit().recordset(), QStringLiteral("WHERE"));
        edit().binder().addingFinished();
    }
    QString caption;
    if (m_fikey != 0) {
        edit().loadControls();
        caption = QStringLiteral("Filter bearbeiten...");
        // A copy is opened to be renamed: typing replaces its name.
        if (fldAUSWAHL->text().contains(QLatin1String("Kopie"))) {
            selectAllText(fldAUSWAHL);
            fldAUSWAHL->setFocus();
        }
    } else {
        caption = QStringLiteral("Neuer Filter...");
        // A new filter has no stored values to load, so both fields start empty.
        fldAUSWAHL->clear();
        fldWHERE->clear();
    }
    setWindowTitle(edit().caption(caption));
    m_unchanged = true;
    fillFieldList();
}

void comFilterEigenschaften::fillFieldList() {
    fldFieldList->clear();
    // A table the client database does not hold leaves the list empty; the dialog works on.
    try {
        if (!mandantDatabase || !TableExists(mandantDatabase, m_tablename)) return;
        const dao::TableDef def = mandantDatabase->TableDefs(m_tablename);
        // An error partway keeps the names added so far and goes to the trace only; a condition
        // can be typed without the list.
        for (int i = 0; i < def.FieldCount(); ++i)
            fldFieldList->addItem(def.Fields(i).Name());
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("comFilterEigenschaften.fillFieldList"), currentFailure()));
    }
}

// For table KUNDEN with the field ORT selected this inserts "KUNDEN.ORT"; with nothing selected it
// inserts "KUNDEN." so that the user can type the field name. An item can be current without being
// selected, hence both tests.
void comFilterEigenschaften::cmdAddClick() {
    QString text = m_tablename + QLatin1Char('.');
    if (QListWidgetItem* item = fldFieldList->currentItem(); item && item->isSelected()) text += item->text();
    fldWHERE->setFocus();
    // Inserts at the cursor and replaces marked text. textCursor returns a copy, but the copy
    // edits the same document.
    fldWHERE->textCursor().insertText(text);
}

void comFilterEigenschaften::cmdTestClick() {
    const QString condition = fldWHERE->toPlainText();
    const QString translated = prgKomfortfilterTranslate(condition, this);
    // A condition with markers that comes back empty means the criteria were not given, so the
    // test ends without a message. A condition without markers goes on even when empty and is left
    // to the database to judge.
    if (condition.contains(QLatin1String("[?")) && translated.trimmed().isEmpty()) return;

    QString failure;
    // Kept apart from the text, since an empty description would otherwise look like success.
    bool failed = false;
    // Declared outside the try so that it can be closed on both paths; it is still unset when
    // opening throws.
    dao::RecordsetPtr rs;
    // Held by pointer so that the busy state can end before the function does, ahead of the result
    // message.
    auto running = std::make_unique<comBusyCancelScope>();
    try {
        if (!mandantDatabase) throw RuntimeException(runtimeError(91));
        // The condition is the user's own SQL; the layer opens one read-only statement and
        // refuses anything else. A row is read, so errors of the run show as well.
        rs = mandantDatabase->OpenRecordset(QStringLiteral("SELECT * FROM ") + sqlName(m_tablename) +
                                                QStringLiteral(" WHERE ") + translated,
                                            dao::dbOpenSnapshot, dao::dbReadOnly);
        // No rows is a pass as well: the test asks whether the statement runs, not whether it
        // finds anything.
        if (!rs->isEOF() && rs->FieldCount() > 0) rs->Fields(0).Value();
    } catch (...) {
        failed = true;
        failure = currentFailure().description;
    }
    dao::closeQuietly(rs);
    // A test the user stopped found nothing either way.
    const bool canceled = running->canceled();
    // The cancel flag has to be read before this, because reset destroys the object that holds it.
    running.reset();
    if (canceled) return;
    if (failed)
        showMessage(
            msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"), {failure}),
            msgCritical);
    else
        showMessage(QStringLiteral("Keinen Fehler gefunden, die Filterbedingung scheint in Ordnung zu sein!"),
                    msgInformation);
}

void comFilterEigenschaften::cmdOKClick() {
    if (fldAUSWAHL->text().isEmpty()) {
        showMessage(QStringLiteral("Bitte geben Sie eine Bezeichnung zu diesem Filter ein!"), msgCritical);
        return;
    }
    m_unchanged = false;
    const std::optional<qint32> stored = edit().store(QStringLiteral("cmdOK"));
    // Without a key nothing was stored, and the dialog stays open with the entries for another try
    // or a cancel.
    if (!stored) return;
    // Takes over the new key so that the caller can mark the new filter in the list; an existing
    // filter keeps the key it was opened with.
    if (m_fikey == 0) m_fikey = *stored;
    accept();
}

// Acts on the release of the key and leaves open popups alone. The event still goes to the base
// class, so the controls and the dialog's other key rules see it too.
bool comFilterEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && !keyBelongsToPopup(watched)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Ctrl: Ctrl+Shift+A does nothing here, nor does letting go
        // of Ctrl before A.
        if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
            if (QWidget* focus = focusWidget()) selectAllText(focus);
        }
    }
    return comPropertyDialog::eventFilter(watched, event);
}

} // namespace kivra
