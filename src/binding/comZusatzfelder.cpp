#include "binding/comZusatzfelder.h"

#include "binding/comZusatzfelderEigenschaften.h"
#include "binding/comZusatzfelderListe.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comModal.h"
#include "platform/dao/Database.h"
#include "platform/dao/JetFunctions.h"
#include "platform/dao/Recordset.h"

namespace kivra {

ZusatzfeldTyp zusatzfeldTyp(const QString& pic) {
    const QStringList pieces = pic.split(QLatin1Char(';'));
    ZusatzfeldTyp t;
    t.type = pieces.value(0).trimmed().toUpper();
    t.option = pieces.value(1).trimmed();
    if (t.type == QLatin1String("DATUM")) {
        t.tagType = QStringLiteral("DATUM");
    } else if (t.type == QLatin1String("JA/NEIN") || t.type == QLatin1String("JN")) {
        t.tagType = QStringLiteral("JN");
    } else if (t.type == QLatin1String("LISTE")) {
        t.tagType = QStringLiteral("LISTE");
    } else {
        t.tagType = QStringLiteral("TEXT");
        if (t.type == QLatin1String("TEXT")) {
            // A positive number limits the length; any other option is the display format.
            if (Val(t.option) > 0) {
                t.lengthText = t.option;
            } else {
                t.format = t.option;
                t.lengthText = t.type;
            }
        } else if (t.type == QLatin1String("ZAHL") || t.type == QLatin1String("BETRAG")) {
            t.format = t.type == QLatin1String("ZAHL") ? QStringLiteral("#0") : QStringLiteral("#,##0.00");
            t.lengthText = t.option;
        } else {
            t.format = t.option;
            t.lengthText = t.type;
        }
    }
    return t;
}

QString zusatzfeldNumber(int number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString zusatzfeldTag(int number, const ZusatzfeldTyp& typ) {
    QString tag = QStringLiteral("Zusatzfeld;") + zusatzfeldNumber(number) + QLatin1Char(';') + typ.tagType;
    if (typ.tagType == QLatin1String("TEXT")) tag += QLatin1Char(';') + typ.format;
    return tag;
}

QString zusatzListName(const QString& option, const QString& caption) {
    if (!IsEmptyOrNull(option)) return option;
    if (!IsEmptyOrNull(caption)) return caption;
    return QStringLiteral("Liste");
}

QString zusatzfeldDisplayText(const QString& text, const QString& format) {
    if (format.isEmpty()) return text;
    for (const QChar c : format)
        if (!QStringLiteral("#0,.").contains(c)) return text;
    double number = 0;
    if (!textToNumber(text, number)) return text;
    return dao::jetFormat(number, format);
}

bool showZusatzfelderDialog(const QString& art, const QString& description, int fieldCount, bool copy) {
    comZusatzfelderEigenschaften dialog;
    dialog.constructor(art, description, fieldCount, copy);
    execModal(&dialog);
    return dialog.wasChanged();
}

QMap<QString, QString> zusatzfeldCaptions(const QString& art, int fieldCount) {
    QMap<QString, QString> captions;
    if (!globalDatabase) return captions;
    try {
        dao::RecordsetPtr def = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenSnapshot);
        if (!def->isEOF()) {
            for (int n = 1; n <= fieldCount; ++n) {
                const QString column = QStringLiteral("FELDNAME") + zusatzfeldNumber(n);
                if (!RecordsetHasField(def, column)) continue;
                const QString caption = CStrErrorless(def->value(column)).trimmed();
                if (!caption.isEmpty())
                    captions.insert(QStringLiteral("FELD") + zusatzfeldNumber(n), caption);
            }
        }
        def->Close();
    } catch (...) {
        // Without the definitions the fields keep their column names.
        captions.clear();
    }
    return captions;
}

void copyZusatzfelderDefinition(const dao::RecordsetPtr& rs) {
    QString art;
    {
        comZusatzfelderListe chooser;
        execModal(&chooser);
        art = chooser.chosenArt();
    }
    if (IsEmptyOrNull(art)) return;
    dao::RecordsetPtr source = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM ZUSATZ WHERE [ART]=?"), {Variant(art)}, dao::dbOpenDynaset);
    if (!source->isEOF()) copyFieldsByName(source, rs, QStringLiteral("ART"), false);
    source->Close();
}

} // namespace kivra
