// The edit menu of the main window: cut, copy and paste on the active window or its focused
// control, the routing of the other edit commands, and the menu state as child windows come
// and go.

#include "shell/kivMain.h"

#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comForms.h"
#include "shell/kivMainCommands.h"
#include "shell/prgGlobal.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <optional>

namespace kivra {

namespace {

// The line edit that holds the text of a control: the control itself, an editable combo's
// line, a spin box's line.
QLineEdit* lineEditOf(QWidget* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->lineEdit();
    if (qobject_cast<QAbstractSpinBox*>(control)) return control->findChild<QLineEdit*>();
    return nullptr;
}

// The control's selected text; nothing for a control without a text selection.
std::optional<QString> selectedTextOf(QWidget* control) {
    if (QLineEdit* edit = lineEditOf(control)) return edit->selectedText();
    if (auto* text = qobject_cast<QTextEdit*>(control)) return text->textCursor().selection().toPlainText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->textCursor().selection().toPlainText();
    return std::nullopt;
}

// Replaces the control's selection by the text, always as plain text. A read-only control
// keeps its text.
void replaceSelectionOf(QWidget* control, const QString& replacement) {
    if (QLineEdit* edit = lineEditOf(control)) {
        if (!edit->isReadOnly()) edit->insert(replacement);
    } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
        if (!text->isReadOnly()) text->insertPlainText(replacement);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        if (!plain->isReadOnly()) plain->insertPlainText(replacement);
    }
}

// The selected text of the focused control, its whole text when the selection is blank; the
// whole text stays selected then. Nothing when the control has no text selection.
std::optional<QString> takeSelection(QWidget* control) {
    std::optional<QString> text = selectedTextOf(control);
    if (!text) return std::nullopt;
    if (IsEmptyOrNull(*text)) {
        selectAllText(control);
        text = selectedTextOf(control);
    }
    return text;
}

void putOnClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

void kivMain::doCutOfActiveForm() {
    if (callFormMember(activeForm(), "doCut", &comFormCommands::doCut, false)) return;
    QWidget* control = QApplication::focusWidget();
    const std::optional<QString> text = takeSelection(control);
    if (!text) return;
    putOnClipboard(*text);
    replaceSelectionOf(control, QString());
}

void kivMain::doCopyOfActiveForm() {
    if (callFormMember(activeForm(), "doCopy", &comFormCommands::doCopy, false)) return;
    const std::optional<QString> text = takeSelection(QApplication::focusWidget());
    if (text) putOnClipboard(*text);
}

void kivMain::doPasteOfActiveForm() {
    if (callFormMember(activeForm(), "doPaste", &comFormCommands::doPaste, false)) return;
    replaceSelectionOf(QApplication::focusWidget(), QGuiApplication::clipboard()->text());
}

void kivMain::editMenuClick(int index) {
    switch (index) {
    case 1:
        doCutOfActiveForm();
        break;
    case 2:
        doCopyOfActiveForm();
        break;
    case 3:
        doPasteOfActiveForm();
        break;
    case 5:
        doPrintOfActiveForm();
        break;
    case 6:
        doReportsOfActiveForm();
        break;
    case 8:
        doFilterOfActiveForm();
        break;
    case 9:
        doMarkOfActiveForm();
        break;
    case 10:
        doExportOfActiveForm();
        break;
    default:
        break;
    }
}

void kivMain::toolbarButtonClick(const QString& key) {
    runToolbarCommand(key);
}

void kivMain::connectEditCommands() {
    for (int index : {1, 2, 3, 5, 6, 8, 9, 10}) {
        if (QAction* item = menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), index))
            connect(item, &QAction::triggered, this, [this, index] { editMenuClick(index); });
    }
    connect(m_toolbar, &QToolBar::actionTriggered, this,
            [this](QAction* button) { toolbarButtonClick(button->data().toString()); });
    // A child window that becomes active sets the frame's items for itself.
    connect(m_clientArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* sub) {
        if (sub && sub->widget()) updateMainMenus(formName(sub->widget()));
    });
}

void kivMain::watchChildForm(QWidget* form) {
    // A child window that unloads reports once it is gone, for the child window active then:
    // the others decide whether windows are open, and the edit items follow the active one.
    connect(form, &QObject::destroyed, this, [this] {
        if (mainForm() != this) return;
        QTimer::singleShot(0, this, [this] {
            QMdiSubWindow* sub = m_clientArea->activeSubWindow();
            updateMainMenus(sub && sub->widget() ? formName(sub->widget()) : QStringLiteral("kivMain"));
        });
    });
}

} // namespace kivra
