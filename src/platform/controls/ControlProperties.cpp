#include "platform/controls/ControlProperties.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QVariant>

namespace kivra {

namespace {
const char* const kStyle = "Style";
const char* const kMaxLength = "MaxLength";
const char* const kLimiter = "kivraMaxLengthLimiter";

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
