#include "selection/prgFunctionsDep.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFunctions.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comText.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"

#include <QList>

namespace kivra {

namespace {

const QString standardFunction = QStringLiteral("=funktion()");
// The engine's type code of a time column, which our layer never creates but a definition may name.
constexpr int dbTimeType = 22;

// The recordset's field named like text (compared in upper case), its value as text; nothing when
// the recordset has no such field.
std::optional<QString> fieldText(const dao::RecordsetPtr& rs, const QString& name) {
    if (name.isEmpty() || !RecordsetHasField(rs, name)) return std::nullopt;
    return CStrErrorless(rs->value(name));
}

// The search-term proposal from name and first name; a blank one, or one that cannot be built
// (a table without those columns), leaves the field as it was.
void proposeSearchTerm(const dao::RecordsetPtr& rs, const QString& field) {
    try {
        const Variant vorname = rs->value(QStringLiteral("vorname"));
        QString proposal = CStrErrorless(rs->value(QStringLiteral("name"))).trimmed();
        if (!IsEmptyOrNull(vorname)) proposal += QStringLiteral(", ") + CStrErrorless(vorname).trimmed();
        const int size = rs->Fields(QStringLiteral("suchcode")).Size();
        if (size > 0) proposal = proposal.left(size);
        if (!IsEmptyOrNull(Variant(proposal))) rs->setValue(field, Variant(proposal));
    } catch (const std::exception&) {
    }
}

// The document's file looked up again in the program's folders; stored in placeholder form, or
// marked "[???]" when it is nowhere. Files are only tested for, never opened or moved.
void findFileAgain(const dao::RecordsetPtr& rs, const QString& field) {
    QString path = CStrErrorless(rs->value(field));
    if (path.startsWith(QLatin1Char('['))) path = expandPlaceholders(path);
    if (!FileExists(path)) {
        const QString bare = GetFileName(path);
        path = bare;
        if (!bare.isEmpty()) {
            for (const char* folder :
                 {"[Kartei]\\", "[Briefordner]\\", "[Berichtordner]\\", "[Dokumente]\\"}) {
                const QString candidate = expandPlaceholders(QString::fromLatin1(folder) + bare);
                if (FileExists(candidate)) {
                    path = candidate;
                    break;
                }
            }
        }
    }
    if (FileExists(path))
        rs->setValue(field, Variant(toFolderPlaceholder(path, QStringLiteral("[Briefordner]"))));
    else
        rs->setValue(field, Variant(QStringLiteral("[???]\\") + path));
}

bool applyStandardFunction(const dao::RecordsetPtr& rs, const QString& field) {
    const QString name = field.toUpper();
    if (name == QLatin1String("SUCHBEGRIFF") || name == QLatin1String("SUCHCODE")) {
        proposeSearchTerm(rs, field);
        return true;
    }
    if (name == QLatin1String("BLZ")) return true;
    if (name == QLatin1String("DATEINAME") || name == QLatin1String("DATEI") ||
        name == QLatin1String("FILENAME")) {
        findFileAgain(rs, field);
        return true;
    }
    return false;
}

// The value into a yes/no field as what it says; one the field cannot read is refused, never
// stored as "Nein".
void storeYesNo(const dao::Field& f, const Variant& value) {
    const std::optional<bool> yes = yesNoOfValue(value);
    if (!yes) {
        RuntimeError error = runtimeError(13);
        error.description = msgText(
            QStringLiteral("Der Wert '$0' ist für das Ja/Nein-Feld '$1' nicht lesbar."),
            {Variant(value.isNull() ? QStringLiteral("(leer)") : value.toString()), Variant(f.Name())});
        throw RuntimeException(error);
    }
    f.setValue(Variant(*yes));
}

// A typed text (or another field's value) stored by the field's type.
void storeText(const dao::RecordsetPtr& rs, const QString& field, const QString& text) {
    const dao::Field f = rs->Fields(field);
    switch (f.Type()) {
    case dao::dbText:
    case dao::dbChar:
        f.setValue(Variant(f.Size() > 0 ? text.left(f.Size()) : text));
        break;
    case dao::dbDate:
    case dbTimeType: {
        // A capital O typed for a zero is common enough to forgive.
        const QString t = QString(text).replace(QLatin1Char('O'), QLatin1Char('0'));
        const double date = CDateErrorless(Variant(t));
        f.setValue(date != 0 ? Variant::fromDate(date) : dateFromText(Variant(t), Variant::null()));
        break;
    }
    case dao::dbDouble: {
        const QString t = QString(text).replace(QLatin1Char('O'), QLatin1Char('0'));
        const double number = CDblErrorless(Variant(t));
        f.setValue(Variant(number != 0 ? number : numberFromText(Variant(t))));
        break;
    }
    case dao::dbLong:
        f.setValue(Variant::fromLong(CLngErrorless(Variant(text))));
        break;
    case dao::dbBoolean:
        storeYesNo(f, Variant(text));
        break;
    default:
        f.setValue(Variant(text));
        break;
    }
}

} // namespace

std::optional<bool> yesNoOfValue(const Variant& value) {
    if (value.isBoolean()) return value.number() != 0;
    if (value.isDate()) return std::nullopt;
    if (value.isNumeric()) return value.number() != 0;
    if (value.isString()) return yesNoFromText(value.text());
    return std::nullopt;
}

bool applyFieldFunction(const dao::RecordsetPtr& rs, const QString& field, QString& functionText) {
    const QString text = functionText;
    QList<QString> parts(11);
    splitText(text, parts, QStringLiteral(","));
    if (text.contains(QLatin1Char(','))) functionText = parts[1];
    const QString name = parts[1].toUpper();

    if (name == QLatin1String("ERSETZE") || name == QLatin1String("REPLACE")) {
        const QString source = fieldText(rs, parts[2]).value_or(parts[2]);
        const QString search = IsEmptyOrNull(Variant(parts[3])) ? QStringLiteral(" ") : parts[3];
        rs->setValue(field, Variant(replace(source, search, parts[4])));
        return true;
    }
    if (name == QLatin1String("KLEIN") || name == QLatin1String("LCASE")) {
        rs->setValue(field, Variant(CStrErrorless(rs->value(field)).toLower()));
        return true;
    }
    if (name == QLatin1String("GROSS") || name == QLatin1String("UCASE")) {
        rs->setValue(field, Variant(CStrErrorless(rs->value(field)).toUpper()));
        return true;
    }
    if (name == QLatin1String("BLZ") || name == QLatin1String("NAME")) return true;
    if (name == QLatin1String("BERECHNE")) {
        const QString a = fieldText(rs, parts[3]).value_or(parts[3]);
        const QString b = fieldText(rs, parts[4]).value_or(parts[4]);
        const double result = amountKeywordFunction(
            parts[2], {Variant(CDblErrorless(Variant(a))), Variant(CDblErrorless(Variant(b)))});
        rs->setValue(field, Variant(result));
        return true;
    }
    if (name == standardFunction.toUpper() || name == QLatin1String("STANDARD"))
        return applyStandardFunction(rs, field);
    return callHook(hooks().fieldFunction, "fieldFunction", false, *rs, field, text);
}

bool fillFieldWithString(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                         std::optional<RuntimeError>* failure) {
    bool result = true;
    try {
        const QString lower = content.toLower();
        if (content == QLatin1String("_DELETE_")) {
            rs->setValue(field, Variant::null());
        } else if (lower == standardFunction || lower == QLatin1String("=standard")) {
            QString functionText = standardFunction;
            if (!applyFieldFunction(rs, field, functionText)) {
                showMessage(
                    msgText(QStringLiteral(
                                "Für das Feld '$0' gibt es leider keine Standardfunktion für Massenupdates!"),
                            {field.toUpper()}),
                    msgInformation);
                result = false;
            }
        } else if (content.startsWith(QLatin1Char('='))) {
            QString functionText = content.mid(1);
            if (lower.startsWith(QLatin1String("=funktion("))) {
                // The closing bracket is taken as typed: the last character, whatever it is.
                functionText = content.mid(10);
                functionText.chop(1);
            }
            if (!applyFieldFunction(rs, field, functionText)) {
                showMessage(msgText(QStringLiteral("Die Funktion '$0' gibt es leider nicht!"),
                                    {functionText.toUpper()}),
                            msgInformation);
                result = false;
            }
        } else if (content.startsWith(QLatin1String("_FIELD_"))) {
            // A yes/no field reads the copied value itself, not its text: a yes/no value copied
            // stays what it was.
            const Variant copied = rs->value(content.mid(7));
            if (rs->Fields(field).Type() == dao::dbBoolean)
                storeYesNo(rs->Fields(field), copied);
            else
                storeText(rs, field, CStrErrorless(copied));
        } else {
            storeText(rs, field, content);
        }
    } catch (const std::exception& e) {
        const RuntimeError error = failureOf(e);
        writeTrace(errorLogLine(QStringLiteral("fillFieldWithString"), error));
        if (failure) *failure = error;
    }
    return result;
}

} // namespace kivra
