/*
 * Brings failures from different sources into one form, a number with a German text. An errno is
 * mapped to a classic number whose words come from one table, except for two cases that take the
 * file words instead. Caught exceptions go through failureOf, which keeps the number and text a
 * database error or RuntimeException carries and gives any other exception the number 0. The
 * resulting pair is then formatted for the log or a message. Nothing is kept between calls.
 */
#include "common/comSystemError.h"

#include "platform/dao/DaoError.h"
#include "platform/variant/comWholeFile.h"

#include <cerrno>

namespace kivra {

QString runtimeErrorText(int number) {
    switch (number) {
    case 5:
        return QStringLiteral("Unzulässiger Prozeduraufruf oder ungültiges Argument");
    case 6:
        return QStringLiteral("Überlauf");
    case 7:
        return QStringLiteral("Nicht genügend Speicher");
    case 9:
        return QStringLiteral("Index außerhalb des gültigen Bereichs");
    case 11:
        return QStringLiteral("Division durch Null");
    case 13:
        return QStringLiteral("Typen unverträglich");
    case 52:
        return QStringLiteral("Dateiname oder -nummer falsch");
    case 53:
        return QStringLiteral("Datei nicht gefunden");
    case 55:
        return QStringLiteral("Datei bereits geöffnet");
    case 57:
        return QStringLiteral("Geräte-E/A-Fehler");
    case 58:
        return QStringLiteral("Datei existiert bereits");
    case 61:
        return QStringLiteral("Datenträger voll");
    case 62:
        return QStringLiteral("Einlesen hinter Dateiende");
    case 67:
        return QStringLiteral("Zu viele Dateien");
    case 68:
        return QStringLiteral("Gerät nicht verfügbar");
    case 70:
        return QStringLiteral("Zugriff verweigert");
    case 71:
        return QStringLiteral("Datenträger nicht bereit");
    case 74:
        return QStringLiteral("Umbenennen bei Angabe unterschiedlicher Laufwerke nicht möglich");
    case 75:
        return QStringLiteral("Fehler beim Zugriff auf Pfad/Datei");
    case 76:
        return QStringLiteral("Pfad nicht gefunden");
    case 91:
        return QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt");
    case 94:
        return QStringLiteral("Unzulässige Verwendung von Null");
    case 380:
        return QStringLiteral("Unzulässiger Eigenschaftswert");
    case 438:
        return QStringLiteral("Objekt unterstützt diese Eigenschaft oder Methode nicht");
    case 730:
        return QStringLiteral("Steuerelement nicht gefunden");
    case 457:
        return QStringLiteral("Dieser Schlüssel ist bereits einem Element dieser Auflistung zugeordnet");
    // Number 0, which currentFailure uses for a thrown object of unknown type, also ends here, so
    // such a failure still has a text.
    default:
        return QStringLiteral("Anwendungs- oder objektdefinierter Fehler");
    }
}

// Several errno values share one number, so the errno cannot be recovered from the result: EACCES,
// EPERM and EROFS all give 70. An errno without a case of its own gives 75, the general path or
// file error.
RuntimeError runtimeErrorFromErrno(int errnum) {
    // A stick pulled and a file beyond what its file system holds have no classic text that says
    // what is so: the number stays classic, the words are the file words of the program.
    if (errnum == ENOTCONN) return {71, fileErrorReason(errnum)};
    if (errnum == EFBIG) return {61, fileErrorReason(errnum)};
    int n = 75;
    switch (errnum) {
    case ENOENT:
        n = 53;
        break;
    case ENOTDIR:
        n = 76;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        n = 70;
        break;
    case EEXIST:
        n = 58;
        break;
    case ENOSPC:
    case EDQUOT:
        n = 61;
        break;
    case EMFILE:
    case ENFILE:
        n = 67;
        break;
    case EIO:
        n = 57;
        break;
    case ENODEV:
    case ENXIO:
        n = 68;
        break;
    // A rename cannot cross file systems; EXDEV reports exactly that, hence the text about
    // different drives.
    case EXDEV:
        n = 74;
        break;
    case ENAMETOOLONG:
    case EINVAL:
        n = 52;
        break;
    case ENOMEM:
        n = 7;
        break;
    default:
        n = 75;
        break;
    }
    return {n, runtimeErrorText(n)};
}

RuntimeError runtimeError(int number) {
    return {number, runtimeErrorText(number)};
}

// The parameter is moved from, so the text is built from m_error. That relies on m_error being
// declared before m_what, since members are initialised in the order of declaration. Number 53
// gives "53: Datei nicht gefunden" in UTF-8, held as a member because what() returns a pointer
// into it.
RuntimeException::RuntimeException(RuntimeError error)
    : m_error(std::move(error)),
      m_what((QString::number(m_error.number) + QStringLiteral(": ") + m_error.description).toUtf8()) {}

// The context follows the number directly, so it must bring its own leading blank.
QString errorLogLine(const QString& routine, const RuntimeError& error, const QString& context) {
    return routine + QStringLiteral("() Fehler ") + QString::number(error.number) + context +
           QStringLiteral(": '") + error.description + QLatin1Char('\'');
}

QString failureText(const RuntimeError& error) {
    return QStringLiteral("Fehler ") + QString::number(error.number) + QStringLiteral(": '") +
           error.description + QLatin1Char('\'');
}

RuntimeError failureOf(const std::exception& e) {
    // The casts look at the object's real type, so the exception must arrive by reference; a copy
    // made as std::exception would have lost its number and end as 0.
    if (const auto* dao = dynamic_cast<const dao::DaoError*>(&e)) return {dao->number(), dao->description()};
    if (const auto* runtime = dynamic_cast<const RuntimeException*>(&e)) return runtime->error();
    return {0, QString::fromUtf8(e.what())};
}

RuntimeError currentFailure() {
    try {
        // Throws the exception being handled once more to learn its type. Without one in flight,
        // this statement ends the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return failureOf(e);
    } catch (...) {
        return runtimeError(0);
    }
}

} // namespace kivra
