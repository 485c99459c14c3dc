#pragma once

#include "common/comText.h"
#include "shell_ui/comDialogForm.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

class QAction;
class QLabel;
class QTextEdit;
class QToolButton;
class QWidget;

namespace kivra {

// "Textverarbeitung": a small word processor for one RTF document, used interactively and, with
// action letters, to fill an RTF template unattended (replace, print, save, close).
class comMinitextDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comMinitextDialog(QWidget* parent = nullptr);

    QString vorlage;
    QString filename;
    QList<TemplateVariable> variablesArray;
    QString sActions;
    // Whether the save of the actions ("S") wrote the file whole.
    bool actionSaved = false;

    QWidget* picToolbar = nullptr;
    QToolButton* cmdOpen = nullptr;
    QToolButton* cmdSave = nullptr;
    QToolButton* cmdPrint = nullptr;
    QToolButton* cmdFormat[4] = {};
    QLabel* lblFont = nullptr;
    QToolButton* cmdAbsatz[7] = {};
    QToolButton* cmdFont = nullptr;
    QTextEdit* rtbText = nullptr;
    QAction* Datei_Oeffnen = nullptr;
    QAction* Datei_Speichern = nullptr;
    QAction* Datei_SpeichernUnter = nullptr;
    QAction* Datei_Drucken = nullptr;
    QAction* Datei_Beenden = nullptr;

    // The RTF source of the text: as loaded or filled while nobody edited it, so formatting
    // that the editor does not know survives an unattended save; else as the editor writes it.
    QByteArray rtfSource() const;
    void setRtfSource(const QByteArray& source);

    // The commands, as the buttons and the menu run them.
    void openFile();
    void saveFile();
    void saveFileAs();
    void printFile();
    void toggleFormat(int index);
    void paragraphCommand(int index);
    void fontDialog();
    void refreshToolbar();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Where the first show placed the window: closing stores only what the user changed.
    QRect m_placement;
    void formLoad() override;
    void runActions();
    bool loadFile(const QString& path);
    // Loads the template a filling starts from, through a descriptor of a file whose writers the
    // user trusts (asked before the dialog); false when it is refused, and said so.
    bool loadTemplate(const QString& path);
    // Replaces the file by the text, whole; false, said to the user with the reason, when the
    // file stays as it was.
    bool writeFile(const QString& path);
    bool printOnCurrentPrinter();
    void setCaptionFor(const QString& path);
    void logError(const QString& routine, int number, const QString& description);

    QByteArray m_source;
    bool m_sourceCurrent = false;
    bool m_loading = false;
    bool m_placed = false;
};

// Opens the document in the editor, modal over the main window; true when the file exists after
// the editor was closed.
bool openMinitext(const QString& filename);

// Fills the RTF template into the target (replace, print when asked, save, close), unattended;
// true when the target exists afterwards.
bool comDokumentProcessRtfTemplate(const QString& vorlage, const QString& target,
                                   const QList<TemplateVariable>& variables, bool print);

} // namespace kivra
