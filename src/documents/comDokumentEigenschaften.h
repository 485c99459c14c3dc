#pragma once

#include "binding/comPropertyDialog.h"
#include "common/comFormMembers.h"
#include "common/comText.h"

#include <QDate>
#include <QIcon>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kivra {

class DatePicker;

// "Neues Dokument..." gathers files (chosen, dropped, scanned, made from a template) and stores
// one DOKUMENTE row per file with one set of properties; "Dokument bearbeiten..." changes the
// properties of one row and can move it to another owner. Opened through editDocument.
class comDokumentEigenschaften : public comPropertyDialog, public comFormRefresh {
    Q_OBJECT
public:
    // Where a file of the list came from; the list shows it as the entry's icon.
    enum Origin { originChosen = 1, originScanned = 2, originCreated = 3 };

    explicit comDokumentEigenschaften(QWidget* parent = nullptr);
    ~comDokumentEigenschaften() override;

    void constructor(qint32 l_dkey, qint32 l_key, const QString& l_keytype,
                     const QList<TemplateVariable>& l_variables, const QString& l_initfile,
                     const QString& l_initdir, const QString& l_dropfile, const QString& l_typ);
    bool wasChanged() const { return m_wasChanged; }
    void updateRefDat(const QString& value) override;

    // The stored code of a position of the type list ("" for the empty entry or none), and the
    // position of a stored code read in capitals (0 for an unknown code).
    static QString getDokartCode(int position);
    static int dokartPosition(const QString& code);

    // The scanning run after the library check: the scanning window, then its files listed.
    void scanDocuments();
    // Asks before the gathered files are given up; false keeps the dialog open.
    bool confirmDiscard();

    qint32 dkey() const { return m_dkey; }
    qint32 key() const { return m_key; }
    QString keytype() const { return m_keytype; }
    QList<TemplateVariable> variables() const { return m_variables; }
    QString initFile() const { return m_initfile; }
    QString initDir() const { return m_initdir; }
    QString dropFile() const { return m_dropfile; }
    QString typ() const { return m_typ; }

    void done(int result) override;
    void reject() override;

    QLineEdit* txtVorgabe = nullptr;
    QPushButton* cmdFILENAMESelect = nullptr;
    QPushButton* cmdScannen = nullptr;
    QPushButton* cmdNewDocument = nullptr;
    QListWidget* lvFilename = nullptr;
    QToolButton* cmdOpenFILENAME = nullptr;
    QToolButton* cmdDeleteFilename = nullptr;
    QCheckBox* chkDokCopy = nullptr;
    QCheckBox* chkDokDel = nullptr;
    DatePicker* fldDATUM = nullptr;
    QLabel* lblKATEGORIE = nullptr;
    QComboBox* fldKATEGORIE = nullptr;
    QComboBox* fldTYP = nullptr;
    QLineEdit* fldVERMERK = nullptr;
    QPlainTextEdit* fldCOMMENT = nullptr;
    QPushButton* cmdZuordnen = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The three origin pictures, by origin from 1.
    QList<QIcon> iglDokument;

protected:
    void formLoad() override { load(); }
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editMode() const { return m_dkey > 0; }
    void load();
    void loadCategories();
    bool loadRow();
    // Adds a file unless the list holds it already; true when added.
    bool addFile(const QString& path, int origin, const QString& name = QString());
    bool listHolds(const QString& path) const;
    static QString entryKey(const QListWidgetItem* item);
    static int entryOrigin(const QListWidgetItem* item);
    void updateButtons();
    void chooseFile();
    void scanWithCheck();
    void newFromTemplate();
    void openSelected();
    void removeSelected();
    void storeNew();
    void storeEdit();
    void assignOwner();
    void closeByCode(int result);
    void showStoreError();
    QString documentsStartFolder(const QString& key) const;
    bool typeChosen() const;

    qint32 m_dkey = 0;
    // The day the date picker shows in place of a stored value it cannot show; none otherwise.
    QDate m_unshownDay;
    qint32 m_key = 0;
    QString m_keytype;
    QList<TemplateVariable> m_variables;
    QString m_initfile;
    QString m_initdir;
    QString m_dropfile;
    QString m_typ;
    // The record's own documents folder, expanded; "" for the documents folder.
    QString m_docFolder;
    bool m_wasChanged = false;
    // Rows stored by an OK that failed later: the person sheet must still see them.
    bool m_storedSome = false;
    bool m_loaded = false;
    bool m_closingByCode = false;
};

} // namespace kivra
