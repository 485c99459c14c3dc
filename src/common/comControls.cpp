#include "common/comControls.h"

#include "common/comConvert.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace kivra {

// ----- keys --------------------------------------------------------------------------------------

int vbKeyCode(int qtKey) {
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F16) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

int vbShiftState(Qt::KeyboardModifiers modifiers) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= 1;
    if (modifiers & Qt::ControlModifier) shift |= 2;
    if (modifiers & Qt::AltModifier) shift |= 4;
    return shift;
}

// ----- tab strips --------------------------------------------------------------------------------

namespace {

QTabBar* tabBarOf(QWidget* tabStrip) {
    if (auto* tabs = qobject_cast<QTabWidget*>(tabStrip)) return tabs->tabBar();
    return qobject_cast<QTabBar*>(tabStrip);
}

void selectTab(QWidget* tabStrip, int index) {
    if (auto* tabs = qobject_cast<QTabWidget*>(tabStrip))
        tabs->setCurrentIndex(index);
    else if (QTabBar* bar = tabBarOf(tabStrip))
        bar->setCurrentIndex(index);
}

// 0-based index of a tab given by number (from 1) or key; -1 when there is none.
int tabIndex(QWidget* tabStrip, const Variant& tab) {
    QTabBar* bar = tabBarOf(tabStrip);
    if (!bar) return -1;
    if (tab.isNumeric()) {
        const int index = CLngErrorless(tab) - 1;
        return index >= 0 && index < bar->count() ? index : -1;
    }
    const QString key = tab.toString();
    auto* tabs = qobject_cast<QTabWidget*>(tabStrip);
    for (int i = 0; i < bar->count(); ++i) {
        const QString k = tabs ? tabs->widget(i)->objectName() : bar->tabData(i).toString();
        if (!key.isEmpty() && k == key) return i;
    }
    return -1;
}

} // namespace

bool tabStripKeyDown(QWidget* tabStrip, int keyCode, int shift) {
    QTabBar* bar = tabBarOf(tabStrip);
    if (!bar || shift != 4 || bar->count() == 0) return false;
    const int last = bar->count() - 1;
    const int current = bar->currentIndex();
    switch (keyCode) {
    case 39:
        selectTab(tabStrip, current >= last ? 0 : current + 1);
        return true;
    case 37:
        selectTab(tabStrip, current <= 0 ? last : current - 1);
        return true;
    case 36:
        selectTab(tabStrip, 0);
        return true;
    case 35:
        selectTab(tabStrip, last);
        return true;
    default:
        return false;
    }
}

bool tabStripKeyDown(QWidget* tabStrip, const QKeyEvent* event) {
    if (!event) return false;
    return tabStripKeyDown(tabStrip, vbKeyCode(event->key()), vbShiftState(event->modifiers()));
}

void setTabImage(QWidget* tabStrip, const Variant& tab, qint16 image) {
    QTabBar* bar = tabBarOf(tabStrip);
    const int index = tabIndex(tabStrip, tab);
    if (!bar || index < 0) return;
    // Only a changed picture is set, so an unchanged tab is not redrawn.
    QVariantList images = bar->property("tabImages").toList();
    while (images.size() < bar->count())
        images.append(0);
    if (images[index].toInt() == image) return;
    images[index] = static_cast<int>(image);
    bar->setProperty("tabImages", images);
    const QVariantList icons = tabStrip->property("imageList").toList();
    bar->setTabIcon(index, image >= 1 && image <= icons.size() ? icons[image - 1].value<QIcon>() : QIcon());
}

qint16 tabImage(QWidget* tabStrip, const Variant& tab) {
    QTabBar* bar = tabBarOf(tabStrip);
    const int index = tabIndex(tabStrip, tab);
    if (!bar || index < 0) return 0;
    return static_cast<qint16>(bar->property("tabImages").toList().value(index).toInt());
}

// ----- combo boxes -------------------------------------------------------------------------------

namespace {

// Equality of two values as the old comparison of variants had it: numbers by value, a number
// and a numeric text by value, texts exactly; Null equals nothing.
bool sameValue(const Variant& a, const Variant& b) {
    if (a.isNull() || b.isNull()) return false;
    if (a.isNumeric() && b.isNumeric()) return a.number() == b.number();
    if (a.isNumeric() != b.isNumeric()) {
        const Variant& text = a.isNumeric() ? b : a;
        const Variant& number = a.isNumeric() ? a : b;
        bool ok = false;
        const double v = QLocale().toDouble(text.toString().trimmed(), &ok);
        return ok && v == number.number();
    }
    return a == b;
}

QString withoutOuterBlanks(const QString& s) {
    qsizetype a = 0, e = s.size();
    while (a < e && s[a] == QLatin1Char(' '))
        ++a;
    while (e > a && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(a, e - a);
}

} // namespace

void fillComboFromRecordset(const dao::RecordsetPtr& recordset, QComboBox* combo, const QString& textField,
                            const QString& itemDataField, const Variant& preselect) {
    if (!recordset || !combo) return;
    try {
        try {
            recordset->MoveFirst();
        } catch (const dao::DaoError&) {
            // no rows
        }
        int selected = -1;
        for (int n = 0; !recordset->isEOF(); ++n, recordset->MoveNext()) {
            const Variant text = recordset->value(textField);
            combo->insertItem(n, text.isNull() ? QString() : text.toString());
            if (!itemDataField.isEmpty()) {
                const Variant data = recordset->value(itemDataField);
                combo->setItemData(n, CLngErrorless(data), Qt::UserRole);
                if (sameValue(data, preselect)) selected = n;
            } else if (sameValue(text, preselect)) {
                selected = n;
            }
        }
        if (selected >= 0) combo->setCurrentIndex(selected);
    } catch (const dao::DaoError& e) {
        writeTrace(errorLogLine(QStringLiteral("fillComboFromRecordset"), {e.number(), e.description()}));
    }
}

bool selectComboByItemData(QComboBox* combo, const Variant& value) {
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (sameValue(Variant::fromLong(combo->itemData(i, Qt::UserRole).toInt()), value)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

bool selectComboByText(QComboBox* combo, const QString& text, bool relaxed, qint16 prefixLength) {
    if (!combo) return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QString item = combo->itemText(i);
        // Both tests on each item before the next: an earlier prefix match wins.
        if (item == text || (prefixLength > 0 && item.left(prefixLength) == text.left(prefixLength))) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    if (relaxed) {
        const QString wanted = withoutOuterBlanks(text).toUpper();
        for (int i = 0; i < combo->count(); ++i) {
            if (withoutOuterBlanks(combo->itemText(i)).toUpper() == wanted) {
                combo->setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

bool autoCompleteCombo(QComboBox* combo) {
    if (!combo) return false;
    const QString typed = combo->currentText();
    if (typed.isEmpty()) return false;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(typed, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// ----- text boxes --------------------------------------------------------------------------------

void toggleTextBox(QWidget* textBox) {
    if (!textBox) return;
    const bool enable = !textBox->isEnabled();
    const QPalette system = QApplication::palette();
    const QColor colour = system.color(enable ? QPalette::Base : QPalette::Midlight);
    QPalette p = textBox->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    textBox->setPalette(p);
    textBox->setEnabled(enable);
}

void selectAllText(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* text = qobject_cast<QTextEdit*>(control))
        text->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
    }
}

QPushButton* addCancelOnlyButton(QDialog* dialog) {
    auto* cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    QObject::connect(cmdCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* layout = new QHBoxLayout(dialog);
    layout->addStretch();
    layout->addWidget(cmdCancel);
    return cmdCancel;
}

} // namespace kivra
