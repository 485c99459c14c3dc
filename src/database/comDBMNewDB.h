#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kivra {

// "Willkommen": shown at start when the data folder holds no usable database. The user
// creates a new database there ("NEW") or picks another data folder ("CHANGE"); cancelling
// or closing leaves the result empty.
class comDBMNewDB : public comDialogForm {
    Q_OBJECT
public:
    // With why, the database at path cannot be used, or its folder not (see newDBDescription). With
    // running, the program runs on another data folder already: this is no first start, whether
    // or not a data folder was ever stored. With newFolder, the folder of path is one the user
    // has just made: the dialog says so and offers "Datenbasis neu anlegen" first. So it does
    // for a stored folder while no database was ever opened (the card index lists none).
    explicit comDBMNewDB(QWidget* parent = nullptr, const QString& path = QString(),
                         const QString& why = QString(), bool running = false, bool newFolder = false);

    QString getResult() const { return m_result; }

    QLabel* lblDescription = nullptr;
    QGroupBox* optAction = nullptr;
    QRadioButton* optNew = nullptr;
    QRadioButton* optChangePath = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void cmdOK_Click();
    QString m_result;
};

// The explanation of the dialog: the first-start text while no data folder was ever stored,
// otherwise the text for a database that was not found; with why, the text for the database at
// path that is there but cannot be used, naming it and what is wrong, or, where no file is there
// (its folder refused), the words of the folder without the promise to keep the old file.
QString newDBDescription(bool dataFolderStored, const QString& path = QString(),
                         const QString& why = QString());
// The explanation for a folder without a database, naming it: one the user has just made
// ("neuen"), or one chosen while no database was ever opened.
QString newFolderDescription(const QString& path, bool made = true);

} // namespace kivra
