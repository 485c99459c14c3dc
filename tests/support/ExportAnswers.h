#pragma once

// The export's dialogs answered as a user answers them, for ScriptedAnswerer: the field choice,
// the file dialog and the input box. For the suites that link the selection library.

#include "support/ScriptedAnswerer.h"

#include "selection/comExportFelderUndZiel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kivra::test {

// Picks the fields (all when empty) and the format in the field dialog and presses OK.
inline ScriptedAnswerer::Step chooseFields(const QString& format, const QStringList& fields = {}) {
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<comExportFelderUndZiel*>(d);
        EXPECT_TRUE(dialog) << d->metaObject()->className();
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        for (int i = 0; i < dialog->listFelder->count(); ++i)
            dialog->listFelder->item(i)->setSelected(fields.isEmpty() ||
                                                     fields.contains(dialog->listFelder->item(i)->text()));
        const int index = dialog->cmbDBFormat->findText(format);
        EXPECT_GE(index, 0) << format.toStdString();
        dialog->cmbDBFormat->setCurrentIndex(index);
        dialog->cmdOK->click();
        return dialog->result();
    };
}

// Types the path into a file dialog and accepts it.
inline ScriptedAnswerer::Step choosePath(const QString& path) {
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_TRUE(dialog) << d->metaObject()->className();
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (field)
            field->setText(QFileInfo(path).fileName());
        else
            dialog->selectFile(path);
        d->accept();
        return dialog->result();
    };
}

// Answers an input box.
inline ScriptedAnswerer::Step type(const QString& text, QString* title = nullptr, QString* label = nullptr) {
    return [=](QDialog* d) {
        auto* input = qobject_cast<QInputDialog*>(d);
        EXPECT_TRUE(input) << d->metaObject()->className();
        if (!input) return static_cast<int>(QDialog::Rejected);
        if (title) *title = input->windowTitle();
        if (label) *label = input->labelText();
        input->setTextValue(text);
        input->accept();
        return static_cast<int>(QDialog::Accepted);
    };
}

} // namespace kivra::test
