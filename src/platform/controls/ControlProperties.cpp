#include "platform/controls/ControlProperties.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>
#include <QVariant>

namespace kivra {

namespace {
const char* const kStyle = "Style";
const char* const kMaxLength = "MaxLength";
const char* const kLimiter = "kivraMaxLengthLimiter";
const char* const kClosedList = "kivraClosedList";
// Set while the text is one the user typed (the completion's rest included), not one the program
// put there.
const char* const kTyped = "kivraTyped";

// The value the program put into a closed list that is none of its entries (a font or printer
// no longer installed), kept until the user chooses an entry; and the box's tip before it said so.
const char* const kUnlisted = "kivraUnlistedValue";
const char* const kTipBefore = "kivraTipBeforeUnlisted";
// The value the list lacks as the user leaves the box untouched: the box itself then takes an
// entry equal to it but for letter case, which is no choice of the user's.
const char* const kLeftUnlisted = "kivraLeftUnlisted";

bool typedByUser(const QComboBox* combo) {
    return combo->property(kTyped).toBool();
}

QString unlistedValue(const QComboBox* combo) {
    return combo->property(kUnlisted).toString();
}

bool isListed(const QComboBox* combo, const QString& text) {
    return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

// The text the program put into a closed list: one its list lacks is kept, and the box says
// that it is not available (the text itself stays the value that is stored).
void noteShownValue(QComboBox* combo, const QString& text) {
    const bool unlisted = !text.isEmpty() && !isListed(combo, text);
    const bool wasUnlisted = combo->property(kUnlisted).isValid();
    if (unlisted) {
        if (!wasUnlisted) combo->setProperty(kTipBefore, combo->toolTip());
        combo->setProperty(kUnlisted, text);
        combo->setToolTip(QStringLiteral("'") + text +
                          QStringLiteral("' ist nicht verfügbar: der Wert bleibt, bis ein Eintrag der Liste "
                                         "gewählt wird."));
    } else if (wasUnlisted) {
        combo->setProperty(kUnlisted, QVariant());
        combo->setToolTip(combo->property(kTipBefore).toString());
    }
}

// Whether the closed list may show text: none, an entry or a beginning of one, or the value the
// program put there.
bool closedListTakes(const QComboBox* combo, const QString& text) {
    return text.isEmpty() || listEntryFor(combo, text) >= 0 ||
           (combo->property(kUnlisted).isValid() && text == unlistedValue(combo));
}

// Lets through only beginnings of the combo's entries and the value the program put there; a
// beginning becomes its entry on leaving. A refused change is undone only from a text that was
// let through, so the value the list lacks must be one.
class ClosedListValidator : public QValidator {
public:
    explicit ClosedListValidator(QComboBox* combo) : QValidator(combo), m_combo(combo) {}
    State validate(QString& text, int&) const override {
        if (text.isEmpty() || m_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            return Acceptable;
        if (m_combo->property(kUnlisted).isValid() && text == unlistedValue(m_combo)) return Acceptable;
        return listEntryFor(m_combo, text) >= 0 ? Intermediate : Invalid;
    }
    void fixup(QString& text) const override {
        // Only what the user typed: a stored value stays as it was read, even one an entry begins.
        if (!typedByUser(m_combo)) return;
        const int entry = listEntryFor(m_combo, text);
        if (entry >= 0) text = m_combo->itemText(entry);
    }

private:
    QComboBox* m_combo;
};

// A key that would leave the entries is dropped before the line edit sees it: refused there, it
// would still set the completion going on the unchanged text, which shows the first entry. The
// box has the focus and hands its keys to its line edit itself: both are watched.
class ClosedListKeys : public QObject {
public:
    explicit ClosedListKeys(QComboBox* combo) : QObject(combo), m_box(combo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The box's line edit leaves the focus as the box is taken down, past its QComboBox part.
        QComboBox* const m_combo = stillA<QComboBox>(m_box);
        if (!m_combo || (watched != m_combo && watched != m_combo->lineEdit())) return false;
        const bool leaving = event->type() == QEvent::FocusOut ||
                             (event->type() == QEvent::KeyPress &&
                              (static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Return ||
                               static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Enter));
        if (leaving && !typedByUser(m_combo) && m_combo->property(kUnlisted).isValid())
            m_combo->setProperty(kLeftUnlisted, unlistedValue(m_combo));
        if (event->type() != QEvent::KeyPress) return false;
        QLineEdit* edit = m_combo->lineEdit();
        const auto* key = static_cast<const QKeyEvent*>(event);
        const QString typed = key->text();
        if (!edit || typed.isEmpty() || !typed.at(0).isPrint()) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        QString text = edit->text();
        int at = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            at = edit->selectionStart();
            text.remove(at, edit->selectedText().size());
        }
        text.insert(at, typed);
        return !closedListTakes(m_combo, text);
    }

private:
    QObject* m_box;
};

void cutToMaxLength(QPlainTextEdit* box) {
    const int length = plainTextMaxLength(box);
    if (length <= 0) return;
    const QString text = box->toPlainText();
    if (text.size() <= length) return;
    // Keep the cursor where the user typed, as far as the cut text allows.
    QTextCursor cursor = box->textCursor();
    const int position = qMin(cursor.position(), length);
    box->setPlainText(text.left(length));
    cursor = box->textCursor();
    cursor.setPosition(position);
    box->setTextCursor(cursor);
}
} // namespace

void setComboStyle(QComboBox* combo, int style) {
    combo->setProperty(kStyle, style);
    if (style == 2) {
        combo->setEditable(false);
        return;
    }
    setTypedTextCombo(combo);
}

void setTypedTextCombo(QComboBox* combo) {
    // Editable first: making a combo editable gives it a new line edit with Qt's completer.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
}

void setClosedListCombo(QComboBox* combo) {
    setTypedTextCombo(combo);
    combo->setProperty(kClosedList, true);
    // The completer follows the combo's own list, also after it is refilled.
    auto* completer = new QCompleter(combo->model(), combo);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    combo->setCompleter(completer);
    combo->setValidator(new ClosedListValidator(combo));
    auto* keys = new ClosedListKeys(combo);
    combo->installEventFilter(keys);
    combo->lineEdit()->installEventFilter(keys);
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo,
                     [combo] { combo->setProperty(kTyped, true); });
    // What the program shows (not what the user types) decides the value kept unlisted.
    QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, combo, [combo](const QString& text) {
        if (!combo->lineEdit()->isModified()) noteShownValue(combo, text);
    });
    // A list filled or emptied afterwards may gain or lose the shown value.
    const auto recheck = [combo] {
        if (!typedByUser(combo)) noteShownValue(combo, combo->currentText());
    };
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, combo, recheck);
    QObject::connect(combo->model(), &QAbstractItemModel::rowsRemoved, combo, recheck);
    QObject::connect(combo->model(), &QAbstractItemModel::modelReset, combo, recheck);
    noteShownValue(combo, combo->currentText());
    // A choice from the list is no typed text.
    QObject::connect(combo, &QComboBox::activated, combo, [combo] { combo->setProperty(kTyped, false); });
    QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo,
                     [combo] { settleClosedListText(combo); });
}

bool isClosedListCombo(const QComboBox* combo) {
    return combo->property(kClosedList).toBool();
}

void settleClosedListText(QComboBox* combo) {
    const QVariant left = combo->property(kLeftUnlisted);
    combo->setProperty(kLeftUnlisted, QVariant());
    if (!typedByUser(combo)) {
        if (left.isValid() && combo->currentText() != left.toString()) {
            combo->setCurrentIndex(-1);
            combo->setEditText(left.toString());
        }
        return;
    }
    const int entry = listEntryFor(combo, combo->currentText());
    if (entry < 0) {
        // Typed text is never a value of a fixed list: the value shown before it comes back.
        if (!closedListTakes(combo, combo->currentText()))
            combo->setEditText(combo->property(kUnlisted).isValid() ? unlistedValue(combo) : QString());
        combo->setProperty(kTyped, false);
        return;
    }
    combo->setProperty(kTyped, false);
    if (combo->currentIndex() != entry) combo->setCurrentIndex(entry);
    if (combo->currentText() != combo->itemText(entry)) combo->setEditText(combo->itemText(entry));
}

int listEntryFor(const QComboBox* combo, const QString& text) {
    if (text.isEmpty()) return -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
}

int comboStyle(const QComboBox* combo) {
    const QVariant style = combo->property(kStyle);
    if (style.isValid()) return style.toInt();
    return combo->isEditable() ? 0 : 2;
}

bool hasDataFormat(const QWidget* textBox) {
    return !textBox->property("DataFormat").toString().isEmpty();
}

void setPlainTextMaxLength(QPlainTextEdit* box, int length) {
    box->setProperty(kMaxLength, length);
    if (!box->property(kLimiter).toBool()) {
        box->setProperty(kLimiter, true);
        QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] { cutToMaxLength(box); });
    }
    cutToMaxLength(box);
}

int plainTextMaxLength(const QPlainTextEdit* box) {
    return box->property(kMaxLength).toInt();
}

} // namespace kivra
