/*
 * Fills a list from the ZUSATZ table when the form loads and hands back the ART text of the
 * selected line. Each line carries its key in front of a tab, so choose() cuts the key out of the
 * text and no second table is kept beside the list. OK and a double click both end in choose(),
 * while reject() empties the result, so an empty chosenArt() tells the caller that nothing was
 * picked.
 */
#include "binding/comZusatzfelderListe.h"

#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

#include <QListWidget>
#include <QPushButton>

namespace kivra {

comZusatzfelderListe::comZusatzfelderListe(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comZusatzfelderListe"), QString(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Zusatzfelderdefinitionen kopieren..."));
    listZusatzArt = new QListWidget(this);
    listZusatzArt->setObjectName(QStringLiteral("listZusatzArt"));
    listZusatzArt->setGeometry(rectFromTwips(60, 60, 4845, 2790));
    // Placed where drawn, and scaled from there with the form: no least size of their own.
    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { choose(); }, 0);
    cmdCancel->setText(QStringLiteral("Schliessen"));
    cmdOK->setGeometry(rectFromTwips(2640, 2940, 1095, 375));
    cmdCancel->setGeometry(rectFromTwips(3840, 2940, 1095, 375));
    cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), 0, {}, Role::Plain, 0);
    cmdLoeschen->setGeometry(rectFromTwips(60, 2940, 1095, 375));
    cmdLoeschen->setVisible(false);
    setFixedSize(pixelsFromTwips(5025), pixelsFromTwips(3465));

    connect(listZusatzArt, &QListWidget::itemDoubleClicked, this, &comZusatzfelderListe::choose);
}

void comZusatzfelderListe::formLoad() {
    try {
        fillArtList();
    } catch (...) {
        // The failure ends here, so the form still loads, with whatever lines were added before
        // it.
        showMessage(msgText(QStringLiteral("Die Zusatzfelderdefinitionen konnten nicht gelesen werden: '$0'"),
                            {currentFailure().description}),
                    msgCritical);
    }
}

void comZusatzfelderListe::fillArtList() {
    listZusatzArt->clear();
    if (!globalDatabase) throw RuntimeException(runtimeError(91));
    dao::RecordsetPtr rs = globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM ZUSATZ ORDER BY ART"),
                                                         dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext()) {
        const Variant art = rs->value(QStringLiteral("ART"));
        // Without an ART the line would have no key to hand back.
        if (IsEmptyOrNull(art)) continue;
        // ART "K" with the captions "Farbe", "Form" and "Gewicht" gives "K", a tab, then " - Farbe
        // - Form - Gewicht".
        QString line = CStrErrorless(art) + QLatin1Char('\t');
        for (const char* caption : {"FELDNAME01", "FELDNAME02", "FELDNAME03"})
            line += QStringLiteral(" - ") + CStrErrorless(rs->value(QString::fromLatin1(caption)));
        listZusatzArt->addItem(line);
    }
    rs->Close();
}

void comZusatzfelderListe::choose() {
    const QList<QListWidgetItem*> selected = listZusatzArt->selectedItems();
    // Section 0 is the text before the first tab, "K" in a line that starts with "K" and a tab.
    m_chosen = selected.isEmpty() ? QString() : selected.first()->text().section(QLatin1Char('\t'), 0, 0);
    // Without a choice the chooser stays open.
    if (!IsEmptyOrNull(m_chosen)) accept();
}

void comZusatzfelderListe::reject() {
    // A dialog object shown a second time would otherwise still hold the key of its earlier run.
    m_chosen.clear();
    QDialog::reject();
}

} // namespace kivra
