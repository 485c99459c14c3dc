#include "database/comDBMNewDB.h"

#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "database/comKartei.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kivra {

QString newDBDescription(bool dataFolderStored, const QString& path, const QString& why) {
    // A file that is there but cannot be used was not "not found": the user is told which and why,
    // and what helps; a new database keeps the old file aside.
    // Where the folder itself is refused (not trusted, not readable), there may be no file at all:
    // then the words are of the folder, and no file is kept aside by a new database.
    if (!why.isEmpty() && !QFileInfo::exists(path))
        return msgText(QStringLiteral("Die Datenbank '$0' kann nicht geöffnet oder angelegt werden: $1\n"
                                      "Wählen Sie einen anderen Ordner oder stellen Sie die Daten aus einer "
                                      "Datensicherung wieder her:"),
                       {path, why});
    if (!why.isEmpty())
        return msgText(
            QStringLiteral("Die Datenbank '$0' ist vorhanden, kann aber nicht geöffnet werden: $1\n"
                           "Stellen Sie sie aus einer Datensicherung wieder her, legen Sie eine neue "
                           "Datenbasis an (die bisherige Datei bleibt umbenannt daneben erhalten) oder "
                           "wählen Sie einen anderen Ordner:"),
            {path, why});
    // The message texts hold no entry for these keys in the German program; a translation
    // would answer something other than the key itself.
    const QString key =
        dataFolderStored ? QStringLiteral("cMsgFirstStartNoDB") : QStringLiteral("cMsgFirstStart");
    const QString translated = msgText(key, {productName});
    if (translated != key) return translated;
    if (!dataFolderStored) {
        return QStringLiteral("Sie starten '") + productName + QStringLiteral("' soeben das erste Mal. ") +
               QStringLiteral("Die dem Programm zugrundeliegende Datenbasis ist noch ") +
               QStringLiteral("nicht angelegt. ") + QStringLiteral("\n\n") +
               QStringLiteral("Bitte wählen Sie aus den folgenden Optionen:");
    }
    return QStringLiteral("Die dem Programm '") + productName + QStringLiteral("' zugrundeliegende ") +
           QStringLiteral("Datenbasis konnte nicht gefunden werden. ") + QStringLiteral("\n") +
           QStringLiteral("Mögliche Ursache: Datenbank oder Ordner wurde umbenannt ") +
           QStringLiteral("oder Netzwerk-Problem. ") + QStringLiteral("\n") +
           QStringLiteral("Bitte korrigieren oder Option wählen:");
}

QString newFolderDescription(const QString& path, bool made) {
    QString folder = QFileInfo(path).path();
    return msgText(made ? QStringLiteral("Im neuen Ordner '$0' ist noch keine Datenbasis angelegt.\n\n"
                                         "Bitte wählen Sie aus den folgenden Optionen:")
                        : QStringLiteral("Im Ordner '$0' ist noch keine Datenbasis angelegt.\n\n"
                                         "Bitte wählen Sie aus den folgenden Optionen:"),
                   {QDir::toNativeSeparators(folder)});
}

comDBMNewDB::comDBMNewDB(QWidget* parent, const QString& path, const QString& why, bool running,
                         bool newFolder)
    : comDialogForm(parent, QStringLiteral("comDBMNewDB"), QString(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Willkommen"));

    lblDescription = new QLabel(this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setMinimumSize(pixelsFromTwips(3285), pixelsFromTwips(1215));

    optAction = new QGroupBox(QStringLiteral("Auswahl"), this);
    optAction->setObjectName(QStringLiteral("optAction"));
    optNew = new QRadioButton(QStringLiteral("Datenbasis neu anlegen"), optAction);
    optNew->setObjectName(QStringLiteral("optNew"));
    optChangePath = new QRadioButton(QStringLiteral("Datenbank-Ordner wählen..."), optAction);
    optChangePath->setObjectName(QStringLiteral("optChangePath"));
    auto* choices = new QVBoxLayout(optAction);
    choices->addWidget(optNew);
    choices->addWidget(optChangePath);

    // Escape and the close box reject the dialog, which leaves the result empty as Cancel does.
    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { cmdOK_Click(); }, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblDescription);
    layout->addWidget(optAction);
    layout->addStretch();
    layout->addLayout(buttons);

    const bool made = newFolder && why.isEmpty();
    const bool stored =
        !GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"), QString())
             .trimmed()
             .isEmpty();
    // A folder stored before any database was ever opened (the first start's own choice, or a
    // first start cancelled after it) holds no database that could have been lost: it is one
    // without a database yet, whatever files of the user's lie in it.
    const bool firstDatabase = stored && !running && why.isEmpty() && !path.isEmpty() && !karteiHasEntries();
    if (made || firstDatabase)
        lblDescription->setText(newFolderDescription(path, made));
    else
        lblDescription->setText(newDBDescription(running || stored, path, why));
    // A folder the user has chosen or made for the database is where it belongs.
    (made || firstDatabase ? optNew : optChangePath)->setChecked(true);
    m_result.clear();

    setFixedSize(qMax(pixelsFromTwips(3645), sizeHint().width()),
                 qMax(pixelsFromTwips(3345), sizeHint().height()));
    // Scaled before it is centred, so the centre is that of the size it shows at.
    setPlainBackground();
    scaleNow();
    // Shown before the main window exists: centred on the screen, not over an owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void comDBMNewDB::cmdOK_Click() {
    m_result = optChangePath->isChecked() ? QStringLiteral("CHANGE") : QStringLiteral("NEW");
    accept();
}

} // namespace kivra
