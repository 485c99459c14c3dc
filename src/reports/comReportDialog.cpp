#include "reports/comReportDialog.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "reports/comReport.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

const QString kApp = QStringLiteral("Kivra");

void showDeliveredNotice() {
    showMessage(
        msgText(QStringLiteral(
            "Dieser Bericht wird im Produkt mitgeliefert. Eine Änderung oder Löschung wirkt sich also "
            "nur bis zum nächsten Update aus. Empfehlung: teilen Sie uns Ihren Änderungswunsch mit "
            "oder erstellen Sie einen eigenen Bericht!")),
        msgInformation);
}

} // namespace

comReportDialog::comReportDialog(QWidget* parent)
    : comRecordListDialog(parent, QStringLiteral("comReportDialog"), QStringLiteral("Bericht wählen..."),
                          1200) {
    makeChooserList(QStringLiteral("Name"), QStringLiteral("NAME"));
    setKeyColumn(QStringLiteral("REPKEY"));
    // Without a header row.
    dbgListe->horizontalHeader()->hide();

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraAnzeige"));
    frame->setFrameShape(QFrame::NoFrame);
    auto* options = new QVBoxLayout(frame);
    options->setContentsMargins(0, 0, 0, 0);
    const QString captions[3] = {QStringLiteral("nur &eigene Berichte"),
                                 QStringLiteral("nur &mitgelieferte Berichte"),
                                 QStringLiteral("&alles anzeigen")};
    for (int i = 0; i < 3; ++i) {
        optAnzeige[i] = new QRadioButton(captions[i], frame);
        optAnzeige[i]->setObjectName(QStringLiteral("optAnzeige(%1)").arg(i));
        options->addWidget(optAnzeige[i]);
        connect(optAnzeige[i], &QRadioButton::clicked, this,
                guarded("optAnzeige_Click", [this, i] { displayChosen(i); }));
    }

    cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neu"), guarded("cmdNeu_Click", [this] { neu(); }));
    cmdAendern = makeButton("cmdAendern", QStringLiteral("&Ändern"),
                            guarded("cmdAendern_Click", [this] { aendern(); }));
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"),
                             guarded("cmdLoeschen_Click", [this] { loeschen(); }));
    cmdOK = makeButton("cmdOK", QStringLiteral("Erstellen"), guarded("cmdOK_Click", [this] { ok(); }));
    cmdCancel = makeButton("cmdCancel", QStringLiteral("Abbrechen"), [this] { cancel(); });
    cmdOK->setDefault(true);
    layOutBeside(frame, {cmdOK, cmdCancel}, {cmdNeu, cmdAendern, cmdLoeschen});
    setKeyActions(guarded("dbgListe_KeyDown", [this] { neu(); }),
                  guarded("dbgListe_KeyDown", [this] { loeschen(); }));
    connect(dbgListe, &QTableView::doubleClicked, this, guarded("dbgListe_DblClick", [this] { ok(); }));
}

std::function<void()> comReportDialog::guarded(const char* routine, std::function<void()> command) {
    return [routine, command = std::move(command)] {
        try {
            command();
        } catch (...) {
            showReportFailure(QStringLiteral("comReportDialog.") + QString::fromLatin1(routine));
        }
    };
}

void comReportDialog::constructor(const QString& l_category) {
    m_category = l_category;
}

void comReportDialog::load() {
    guarded("Form_Load", [this] {
        // The layout controller shows the header row again.
        dbgListe->horizontalHeader()->hide();
        m_display = CLngErrorless(GetSetting(kApp, QStringLiteral("Global"),
                                             QStringLiteral("AnzeigeBerichte"), QStringLiteral("2")));
        // A stored value the program never writes names no option: every definition is listed.
        if (m_display >= 0 && m_display <= 2) {
            optAnzeige[m_display]->setChecked(true);
            displayChosen(m_display);
        }
        refreshList();
        if (!bCreate) {
            cmdAendern->hide();
            cmdLoeschen->hide();
            cmdNeu->hide();
            cmdOK->setText(QStringLiteral("OK"));
        }
    })();
}

void comReportDialog::displayChosen(int choice) {
    m_display = choice;
    SaveSetting(kApp, QStringLiteral("Global"), QStringLiteral("AnzeigeBerichte"), QString::number(choice));
    refreshList();
}

void comReportDialog::updateReport() {
    guarded("updateReport", [this] { refreshList(); })();
}

void comReportDialog::refreshList() {
    QString statement = QStringLiteral("SELECT * FROM REPORTS WHERE [category]=") + dao::sqlQuote(m_category);
    if (m_display == 0)
        statement += QStringLiteral(" AND REPKEY > 999 ORDER BY NAME");
    else if (m_display == 1)
        statement += QStringLiteral(" AND REPKEY < 999 ORDER BY NAME");
    else
        statement += QStringLiteral(" ORDER BY NAME");
    reopen(statement);
}

void comReportDialog::neu() {
    if (!cmdNeu->isEnabled()) return;
    const qint32 key = currentKey();
    const QString name = CStrErrorless(currentValue(QStringLiteral("NAME")));
    if (key != 0 && !IsEmptyOrNull(name) &&
        askYesNo(
            msgText(QStringLiteral("Für den neuen Bericht den aktuell markierten Bericht '$0' kopieren?"),
                    {Variant(name)}),
            ansNo)) {
        m_chosen = copyRecord(globalDatabase, QStringLiteral("REPORTS"), QStringLiteral("REPKEY"), key,
                              QStringLiteral("NAME"));
        if (m_chosen <= 0) {
            m_chosen = 0;
            return;
        }
        comReportUpdateList(m_chosen);
        comReportEdit(m_chosen);
        return;
    }
    comReportNew(m_category);
}

void comReportDialog::aendern() {
    const qint32 key = currentKey();
    if (key >= 1 && key <= 998) showDeliveredNotice();
    m_chosen = key;
    if (key > 0) comReportEdit(key);
}

void comReportDialog::loeschen() {
    if (!cmdLoeschen->isEnabled()) return;
    const qint32 key = currentKey();
    if (key < 1) return;
    if (key < 999) showDeliveredNotice();
    m_chosen = 0;
    comReportDelete(key, true);
}

void comReportDialog::ok() {
    m_chosen = currentKey();
    if (m_chosen <= 0) return;
    accept();
}

void comReportDialog::cancel() {
    m_chosen = 0;
    reject();
}

} // namespace kivra
