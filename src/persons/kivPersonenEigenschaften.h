#pragma once

#include "binding/comRecordEditSession.h"
#include "common/comFormMembers.h"
#include "common/comText.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMimeData;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kivra {

class comFormResizeController;

class CheckBox;
class DatePicker;
class KivGridView;
class RecordsetTableModel;
class comTDBGridLayout;
class comZusatzfelderController;

// The property sheet of one person, a child window of the main window: its row of PERSONEN is
// open for editing while the sheet is open, its controls are bound to the row's columns, and
// the tabs "Familie" and "Dokumente" list the person's relatives and documents once it is stored.
// No dialog of the form kit: it lives in a sub-window of the main window, not modal, and stays.
class kivPersonenEigenschaften : public QWidget, public comFormCommands, public comFormRefresh {
    Q_OBJECT
    Q_PROPERTY(qint32 key MEMBER key)
public:
    explicit kivPersonenEigenschaften(QWidget* parent = nullptr);
    ~kivPersonenEigenschaften() override;

    // KEY of the person; 0 while a new person has not been stored.
    qint32 key = 0;

    // Called after creating the sheet and before showing it; loads it. k 0 makes a sheet for a
    // new person, nVater and nMutter above 0 preset its father and mother, sSex its sex.
    void constructor(qint32 k, qint32 nVater, qint32 nMutter, const QString& sSex);
    // False when the sheet was opened for a key without a row: the user was told and the sheet
    // must not be shown.
    bool isLoaded() const { return m_loaded; }

    // The keys in the father and mother boxes, in that order; 0 for an empty box.
    Q_INVOKABLE QList<qint32> parentKeys() const;

    // Stores the sheet's person; true when the row was stored.
    bool saveData();
    void updateApplyButton();
    void showTabs();
    void fitTabs();
    // Restores the placement the window-position option asks for once the sheet stands in its
    // sub-window, centred over the main window when windows are centred, inside the window area.
    void placeInArea();
    void updateDataFilled();
    void setFamilieRS();
    void setDokumenteRS();
    // The tab shown, 1 the first.
    int selectedTab() const;
    void selectTab(int position);
    // "&Neueingabe" for a file dropped onto the documents tab (empty: none).
    void newDocument(const QString& droppedFile);
    // A drop of exactly one existing regular local file, else "".
    static QString singleDroppedFile(const QMimeData* data);

    // The members the frame and the broadcasts call.
    void updateZusatzfelderPerson() override;
    void updateRefDat(const QString& sRefDat) override;
    void updateKEY(qint32 fkey) override;
    void updateDKEY(qint32 dkey) override;
    std::optional<qint32> getReportkey() override;
    std::optional<QString> getReportKeyType() override;
    std::optional<QString> getReportCategory() override;
    std::optional<comTDBGridSelController*> getMarkierenSelectionController() override;
    std::optional<QTableView*> getExportDBGrid() override;
    std::optional<dao::RecordsetPtr> getExportRecordset() override;

    QTabBar* tbsProperties;
    QStackedWidget* pages;
    QWidget* tabControl[5];
    QLineEdit* fldSUCHCODE;
    QLineEdit* fldNAME;
    QLineEdit* fldVORNAME;
    QLineEdit* fldZUSATZ;
    QLineEdit* fldSTRASSE;
    QLineEdit* fldLAND;
    QLineEdit* fldPLZ;
    QLineEdit* fldWOHNORT;
    QPushButton* cmdSeekORT;
    QLineEdit* fldWEBNAME;
    QComboBox* fldGESCHLECHT;
    DatePicker* fldGEBURTSTAG;
    DatePicker* fldTODESTAG;
    QComboBox* fldBERUF;
    QLineEdit* fldTELEFON;
    QLineEdit* fldTELEFON2;
    QLineEdit* fldEMAIL;
    QLineEdit* fldLINK;
    QLineEdit* fldVATER;
    QLineEdit* fldMUTTER;
    QPushButton* cmdVKEYOpen;
    QPushButton* cmdMKEYOpen;
    QLineEdit* fldQUELLE;
    CheckBox* fldKIVRAUM;
    QComboBox* fldNOTIZ;
    QLabel* labNoFields;
    QLabel* lblKIVRATIEFE;
    QLineEdit* fldKIVRATIEFE;
    QLineEdit* fldCHANGED;
    QLineEdit* fldVKEY;
    QLineEdit* fldMKEY;
    QPlainTextEdit* fldMEMO;
    KivGridView* dbgFamilie;
    QPushButton* cmdVKEYSeek;
    QPushButton* cmdMKEYSeek;
    QPushButton* cmdSohnNeu;
    QPushButton* cmdTochterNeu;
    QPushButton* cmdFamilieAendern;
    KivGridView* dbgDokumente;
    QPushButton* cmdDokumentNeu;
    QPushButton* cmdDokumentAendern;
    QPushButton* cmdDokumentStarten;
    QPushButton* cmdDokumentLoeschen;
    QPushButton* cmdKivra;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;
    QWidget* picTDBGToolbar;
    QPushButton* cmdTDBGrid1[7];
    QPushButton* cmdTDBGridSetup;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct GridList {
        KivGridView* grid = nullptr;
        RecordsetTableModel* model = nullptr;
        std::unique_ptr<comTDBGridLayout> layout;
        comTDBGridSelController* selection = nullptr;
        dao::RecordsetPtr rs;
        int sortCol = 0;
        bool sortAsc = true;
        QString prefix;
    };

    void buildControls();
    QWidget* buildPageDaten();
    QWidget* buildPageZusatzfelder();
    QWidget* buildPageFamilie();
    QWidget* buildPageDokumente();
    void connectRules();
    void Form_Load();
    bool Form_Load_InitVars();
    void Form_Load_InitLook();
    void Form_Load_InitComboBoxRS();
    void Form_Load_InitFields();
    void Form_Load_Init_DataGrids();
    void updateCaption();
    void reportActiveTab();
    void tabSwitch();
    void closeSheet();
    void unloadSheet();
    void releaseData();
    void showParentName(QLineEdit* keyBox, QLineEdit* nameBox);

    // Field rules.
    void lengthRule(QComboBox* box, int maxLen, QString& lastText, bool& typed);
    void valueListCheck(QComboBox* box, bool active, bool& typed, const QString& kind);
    void markBerufUnchanged();
    void markNotizUnchanged();
    void proposeSuchcode();
    void proposeWebname();
    void lookupPlace(const QString& fieldName);
    // toStore: the focus went to OK or "Übernehmen" by a click, whose store asks the value-list
    // question itself.
    void leftControl(QWidget* control, bool toStore = false);

    // Family and documents.
    void pickParent(bool father);
    // Whether parent may be stored as this person's father or mother; nobody is his own, which
    // the user is told.
    bool parentAllowed(qint32 parent) const;
    void openParent(bool father);
    void newChild(const QString& sex);
    void openFamilyRow();
    void makeFamilyTree();
    void headerClicked(GridList& list, int column);
    void fillList(GridList& list, const QString& statement);
    void keepPosition(GridList& list, bool family);
    QString sortField(GridList& list) const;
    void toolbarButton(int index);
    void listSettings();
    GridList* currentList();
    void changeDocumentRow();
    void startDocumentRow();
    void deleteDocuments();
    QList<TemplateVariable> personVariables() const;
    void enableListButtons();

    bool m_loaded = true;
    // Set when the sheet's row could not be read: the failure was said with its own words.
    bool m_loadFailed = false;
    qint32 m_nVater = 0;
    qint32 m_nMutter = 0;
    QString m_sSex;
    int m_memoTab = 3;
    int m_familyTab = 4;
    int m_documentsTab = 5;
    // The person's row, in edit from loading to closing; a store takes it into edit again.
    comRecordEditSession m_edit{QStringLiteral("kivPersonenEigenschaften"), QStringLiteral("Form_Load")};
    dao::RecordsetPtr m_sexRS;
    dao::RecordsetPtr m_berufRS;
    dao::RecordsetPtr m_notizRS;
    comZusatzfelderController* m_fields = nullptr;
    int m_berufMax = 0;
    int m_notizMax = 0;
    QString m_berufText;
    QString m_notizText;
    bool m_berufTyped = false;
    bool m_notizTyped = false;
    bool m_settingBox = false;
    bool m_firstActivation = false;
    bool m_closing = false;
    bool m_unloaded = false;
    QWidget* m_formSizer = nullptr;
    comFormResizeController* m_resizer = nullptr;
    // The place the sheet opened at: closing stores it only where the user changed it.
    QRect m_placed;
    GridList m_family;
    GridList m_documents;
};

} // namespace kivra
