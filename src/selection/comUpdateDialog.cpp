/*
 * Builds the dialog that picks one field of a recordset and its new content, and turns the choice
 * into a field name and a content string. The constructor fills both lists from the recordset;
 * three radio buttons decide which input counts. OK checks the field first, then the content, then
 * asks for confirmation, and only after that clears the cancelled flag and closes. Typed text is
 * tried against the field by the same readers that later store it, so an unreadable value is
 * refused before the run; nothing is written to the recordset here.
 */
#include "selection/comUpdateDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comMessage.h"
#include "platform/dao/Recordset.h"
#include "selection/prgFunctionsDep.h"

#include <QCollator>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kivra {

namespace {

// Fields the program keeps itself: never offered for change.
bool isProtectedField(const QString& name) {
    const QString upper = name.toUpper();
    return upper == QLatin1String("CHANGED") || upper == QLatin1String("UKEY") ||
           upper == QLatin1String("STATUS") || upper == QLatin1String("NB");
}

// Each field under the name the user knows it by (a user field's caption, else its column name),
// sorted by that name; the item's data is the column name. A caption that another field also
// shows names its column too.
void fillSorted(QComboBox* combo, const QStringList& names, const QMap<QString, QString>& captions) {
    // Pairs of shown name and column name; the lookup below needs the upper-case column name
    // because the captions are keyed that way.
    QList<std::pair<QString, QString>> items;
    for (const QString& name : names) {
        const QString caption = captions.value(name.toUpper()).trimmed();
        items.append({caption.isEmpty() ? name : caption, name});
    }
    for (auto& item : items) {
        // A field shown under its own column name gains nothing from a suffix. With a column NAME
        // without caption and FELD1 captioned "Name", NAME stays and the other becomes "Name
        // (FELD1)".
        if (item.first == item.second) continue;
        const auto same = [&item](const std::pair<QString, QString>& other) {
            return other.second != item.second && other.first.compare(item.first, Qt::CaseInsensitive) == 0;
        };
        if (std::any_of(items.begin(), items.end(), same))
            item.first += QStringLiteral(" (") + item.second + QLatin1Char(')');
    }
    // German collation puts umlauts beside their base letters, where a plain string comparison
    // would sort them after "z".
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&collator](const auto& a, const auto& b) { return collator(a.first, b.first); });
    for (const auto& [shown, name] : items)
        combo->addItem(shown, name);
    // Adding items to an empty combo box selects the first one. Clearing that makes the user
    // choose, and cmdOKClick relies on -1 meaning no choice.
    combo->setCurrentIndex(-1);
}

} // namespace

comUpdateDialog::comUpdateDialog(const dao::RecordsetPtr& rs, const QString& keyField, QWidget* parent,
                                 const QMap<QString, QString>& captions)
    : comDialogForm(parent, QStringLiteral("comUpdateDialog"), QString(), Qt::Dialog), m_rs(rs) {
    setWindowTitle(QStringLiteral("Massenänderung Einzelfeld"));

    cbFelder = new QComboBox(this);
    cbFelder->setObjectName(QStringLiteral("cbFelder"));
    txtInhalt = new QLineEdit(this);
    txtInhalt->setObjectName(QStringLiteral("txtInhalt"));
    cbInhalt = new QComboBox(this);
    cbInhalt->setObjectName(QStringLiteral("cbInhalt"));
    lblDelete = new QLabel(QStringLiteral("Feldinhalt löschen"), this);
    lblDelete->setObjectName(QStringLiteral("lblDelete"));
    fraInhalt = new QGroupBox(QStringLiteral("Neuer Feldinhalt"), this);
    fraInhalt->setObjectName(QStringLiteral("fraInhalt"));
    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { cmdOKClick(); }, 0);

    auto* options = new QGridLayout(fraInhalt);
    // The order fixes what each index means: 0 typed text, 1 another field's content, 2 delete.
    // optFillWithClick repeats it and cmdOKClick tests the buttons by it, so all three must change
    // together.
    QWidget* beside[3] = {txtInhalt, cbInhalt, lblDelete};
    for (int i = 0; i < 3; ++i) {
        optFillWith[i] = new QRadioButton(fraInhalt);
        optFillWith[i]->setObjectName(QStringLiteral("optFillWith(%1)").arg(i));
        options->addWidget(optFillWith[i], i, 0);
        options->addWidget(beside[i], i, 1);
        connect(optFillWith[i], &QRadioButton::clicked, this, [this, i] { optFillWithClick(i); });
    }
    options->setColumnStretch(1, 1);

    auto* heading = new QLabel(QStringLiteral("zu änderndes Feld wählen:"), this);
    auto* fieldRow = new QHBoxLayout;
    auto* fieldLabel = new QLabel(QStringLiteral("Feld"), this);
    fieldLabel->setBuddy(cbFelder);
    fieldRow->addWidget(fieldLabel);
    fieldRow->addWidget(cbFelder, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fieldRow);
    layout->addWidget(fraInhalt);
    layout->addLayout(buttons);
    // 5,000 twips wide, as the form was drawn.
    resize(333, sizeHint().height());

    QStringList changeable;
    const QStringList all = rs->fieldNames();
    for (const QString& name : all)
        if (name.compare(keyField, Qt::CaseInsensitive) != 0 && !isProtectedField(name)) changeable << name;
    fillSorted(cbFelder, changeable, captions);
    // The key and the protected fields are missing only from the fields to change; their content
    // may still be copied into another field.
    fillSorted(cbInhalt, all, captions);

    // The signal comes only from a choice by the user, so the reset to -1 inside validateInhalt
    // does not call it again.
    connect(cbInhalt, &QComboBox::activated, this, [this] { validateInhalt(); });
    cbInhalt->installEventFilter(this);

    setPlainBackground();
    scaleNow();
    optFillWith[0]->setChecked(true);
    // setChecked emits no clicked signal, so the inputs beside the other two options must be
    // disabled by a direct call.
    optFillWithClick(0);
}

bool comUpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    // The filter only looks on: the event still goes to the base class, whose answer decides
    // whether the combo box receives it.
    if (watched == cbInhalt && event->type() == QEvent::FocusOut) validateInhalt();
    return comDialogForm::eventFilter(watched, event);
}

void comUpdateDialog::optFillWithClick(int index) {
    QWidget* beside[3] = {txtInhalt, cbInhalt, lblDelete};
    // A disabled input keeps its content, so switching back to its option brings the earlier entry
    // back.
    for (int i = 0; i < 3; ++i)
        beside[i]->setEnabled(i == index);
}

void comUpdateDialog::validateInhalt() {
    // Column names are compared, not the shown captions. While no field to change is chosen its
    // data is invalid and equals no name, so no message appears.
    if (cbInhalt->currentIndex() < 0 || cbInhalt->currentData() != cbFelder->currentData()) return;
    showMessage(
        QStringLiteral(
            "Das zu ändernde Feld und das Feld mit dem neuen Feldinhalt können nicht identisch sein!"),
        msgInformation);
    cbInhalt->setCurrentIndex(-1);
}

bool comUpdateDialog::acceptsTypedValue(const QString& field, const QString& text) {
    // A field takes only what its type reads: anything else would silently set every marked record
    // to 0, Null, "Nein" or another person's key. Typed forms ("=...", "_DELETE_", "_FIELD_...")
    // are the run's own.
    if (!m_rs || !RecordsetHasField(m_rs, field)) return true;
    // What these forms yield depends on each record, so they cannot be tried here; "=GROSS" passes
    // even for a number field.
    if (text.startsWith(QLatin1Char('=')) || text.startsWith(QLatin1String("_FIELD_")) ||
        text == QLatin1String("_DELETE_"))
        return true;
    const dao::Field f = m_rs->Fields(field);
    try {
        // A user field reads the text by the type its definition declares.
        const std::optional<ZusatzfeldDefinition> declared =
            m_art.isEmpty() ? std::nullopt : zusatzfeldDeclared(m_art, field);
        // The declared type goes before the column's own: a text column declared as a date would
        // otherwise take any text that fits its size.
        if (declared) {
            valueForUserField(f, *declared, Variant(text));
            return true;
        }
    } catch (const RuntimeException& refusal) {
        showMessage(refusal.description(), msgInformation);
        txtInhalt->setFocus();
        return false;
    }
    if (f.Type() == dao::dbBoolean) {
        if (yesNoOfValue(Variant(text))) return true;
        showMessage(msgText(QStringLiteral("'$0' ist kein Ja/Nein-Wert! Das Feld '$1' nimmt nur Ja oder Nein "
                                           "auf (auch Wahr/Falsch, True/False oder eine Zahl)."),
                            {text, field}),
                    msgInformation);
        txtInhalt->setFocus();
        return false;
    }
    try {
        // Only the refusal matters, the converted value is dropped. A fraction typed for a dbLong
        // field throws here, and the user returns to the text with the reason shown.
        valueForField(f, Variant(text));
        return true;
    } catch (const RuntimeException& refusal) {
        showMessage(refusal.description(), msgInformation);
    }
    txtInhalt->setFocus();
    return false;
}

void comUpdateDialog::cmdOKClick() {
    if (cbFelder->currentIndex() < 0 || IsEmptyOrNull(Variant(cbFelder->currentText()))) {
        showMessage(QStringLiteral("Bitte zuerst das zu ändernde Feld auswählen!"), msgExclamation);
        return;
    }
    // These are set before the checks and the question, so they may hold an abandoned choice; a
    // caller must ask wasCanceled first.
    m_feld = cbFelder->currentData().toString();
    m_feldShown = cbFelder->currentText();
    if (optFillWith[0]->isChecked()) {
        // valueForField reads a blank text as Null in number and date fields, so a blank entry
        // would delete content unannounced.
        if (IsEmptyOrNull(Variant(txtInhalt->text()))) {
            showMessage(
                msgText(QStringLiteral("Der neue Feldinhalt darf nicht leer sein! Zum Löschen bitte die "
                                       "Option '$0' verwenden."),
                        {QStringLiteral("Feldinhalt löschen")}),
                msgInformation);
            return;
        }
        if (!acceptsTypedValue(m_feld, txtInhalt->text())) return;
        m_newValue = txtInhalt->text();
    } else if (optFillWith[1]->isChecked()) {
        if (cbInhalt->currentIndex() < 0) {
            showMessage(QStringLiteral("Bitte das Feld für den neuen Feldinhalt auswählen!"), msgInformation);
            return;
        }
        // fillFieldWithString cuts off the seven characters of the prefix and reads the rest as a
        // column name, hence the item's data and not its caption.
        m_newValue = QStringLiteral("_FIELD_") + cbInhalt->currentData().toString();
    } else {
        m_newValue = QStringLiteral("_DELETE_");
    }
    // Answering no leaves the dialog open with its entries, still counted as cancelled.
    if (!askYesNo(msgText(QStringLiteral("Jetzt mit der Massenänderung des Feldes '$0' beginnen?"),
                          {cbFelder->currentText()})))
        return;
    m_canceled = false;
    accept();
}

} // namespace kivra
