#pragma once

#include "shell_ui/comDialogForm.h"

#include <QString>

class QAction;
class QComboBox;
class QFileSystemModel;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeView;

namespace kivra {

// "Ordner wählen...": a folder chosen from a volume's folder tree, with commands to open,
// create and delete folders. The volumes are the mounted file systems and the home folder.
// The highlighted entry of the folder list (which may differ from the opened folder) is the
// subject of every command.
class comSelectDirectoryDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comSelectDirectoryDialog(QWidget* parent = nullptr);

    void constructor(const QString& l_path, const QString& l_newsubdir);
    bool wasCanceled() const { return m_canceled; }
    QString getSelectedDirectory() const { return m_chosen; }

    // The folder the list has opened, and the highlighted entry's folder.
    QString openedFolder() const { return m_opened; }
    QString selectedFolder() const;
    // The name the next "Ordner erstellen" proposes.
    QString proposedName() const { return m_proposal; }

    QComboBox* selectDrv;
    QToolButton* cmdOrdnerNeu;
    QTreeView* selectDir;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QMenu* Bearbeiten;
    QAction* Ordner_oeffnen;
    QAction* Ordner_erstellen;
    QAction* Ordner_loeschen;

    // The commands, as the popup menu, the keys and the button run them.
    void openSelected();
    void createFolder();
    void deleteFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void fillDrives();
    QString driveOf(const QString& folder) const;
    bool openFolder(const QString& folder);
    void driveChanged(int index);
    void selectDriveOf(const QString& folder);

    QFileSystemModel* m_model;
    QString m_start;
    QString m_proposal;
    QString m_opened;
    // The folder of the current entry, kept while the model re-reads a folder and its rows
    // briefly vanish (a folder just made is re-listed by the file watcher).
    QString m_currentPath;
    // The folder opened last: while the model reads the folders above it, the view keeps
    // scrolling it into sight, as rows arrive above it.
    QString m_scrollTarget;
    bool m_currentLost = false;
    QString m_drive;
    QString m_chosen;
    bool m_canceled = true;
};

} // namespace kivra
