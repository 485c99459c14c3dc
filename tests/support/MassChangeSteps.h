#pragma once

#include "support/ScriptedAnswerer.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace kivra::test {

// The mass change dialog filled in as a step of the scripted answerer, by the names of its boxes,
// so that a test of any window that starts a mass change can use it.

// Chooses field, types content and confirms with OK.
inline ScriptedAnswerer::Step fillInMassChange(const QString& field, const QString& content) {
    return [field, content](QDialog* dialog) {
        auto* felder = dialog->findChild<QComboBox*>(QStringLiteral("cbFelder"));
        felder->setCurrentIndex(felder->findText(field));
        dialog->findChild<QLineEdit*>(QStringLiteral("txtInhalt"))->setText(content);
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return dialog->result();
    };
}

// Chooses field, fills it with the content of the field source and confirms with OK.
inline ScriptedAnswerer::Step copyInMassChange(const QString& field, const QString& source) {
    return [field, source](QDialog* dialog) {
        auto* felder = dialog->findChild<QComboBox*>(QStringLiteral("cbFelder"));
        felder->setCurrentIndex(felder->findText(field));
        dialog->findChild<QRadioButton*>(QStringLiteral("optFillWith(1)"))->click();
        auto* inhalt = dialog->findChild<QComboBox*>(QStringLiteral("cbInhalt"));
        inhalt->setCurrentIndex(inhalt->findText(source));
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return dialog->result();
    };
}

} // namespace kivra::test
