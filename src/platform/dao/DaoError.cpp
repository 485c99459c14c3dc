/*
 * Turns an error number into a DaoError that carries its German message. Both ways of building one
 * here look the number up in a single table through daoErrorText and hand number and text to the
 * two-argument constructor in the header. withArg also fills the "$0" placeholder in between,
 * while the plain constructor leaves the text as it stands. A number without an entry still yields
 * a valid error, with its number kept and an empty description.
 */
#include "platform/dao/DaoError.h"

#include <QHash>

namespace kivra::dao {

// Does no substitution, so it suits numbers whose text has no "$0": DaoError(3010) would show the
// user "Tabelle '$0' ist bereits vorhanden." literally. For numbers outside the table, such as
// err::DiskFull (30013), the message comes out empty; the two-argument constructor lets the caller
// supply one.
DaoError::DaoError(int number) : DaoError(number, daoErrorText(number)) {}

// With 3010 and "Kunden" the description becomes "Tabelle 'Kunden' ist bereits vorhanden." A text
// without the placeholder, such as that of 3021, comes back unchanged and arg is dropped.
DaoError DaoError::withArg(int number, const QString& arg) {
    // The replacement works on the temporary string that daoErrorText returned, so the shared
    // table keeps its placeholder for the next call. Every "$0" in the text is replaced, but one
    // inside arg itself is not expanded again.
    return DaoError(number, daoErrorText(number).replace(QLatin1String("$0"), arg));
}

QString daoErrorText(int number) {
    // Built once, on the first call, and only read afterwards; C++ makes that initialisation safe
    // when several threads raise errors at once. Keys must stay unique, since a repeated number
    // would keep just one of its texts. A new entry that contains "$0" needs its callers to go
    // through withArg.
    static const QHash<int, const char*> texts = {
        {3001, "Ungültiges Argument."},
        {3010, "Tabelle '$0' ist bereits vorhanden."},
        {3019, "Operation ungültig ohne aktuellen Index."},
        {3020, "Aktualisieren oder Abbrechen ohne Hinzufügen oder Bearbeiten."},
        {3021, "Kein aktueller Datensatz."},
        {3022,
         "Die von Ihnen vorgenommenen Änderungen an der Tabelle konnten nicht vorgenommen werden, da der "
         "Index, der Primärschlüssel oder die Beziehung mehrfach vorkommende Werte enthalten würde. Ändern "
         "Sie die Daten in den Feldern, die gleiche Daten enthalten, entfernen Sie den Index, oder "
         "definieren Sie den Index neu, damit doppelte Einträge möglich sind, und versuchen Sie es erneut."},
        {3024, "Datei '$0' nicht gefunden."},
        {3027, "Aktualisieren nicht möglich. Datenbank oder Objekt ist schreibgeschützt."},
        {3034,
         "Sie haben versucht, einen Commit oder ein Rollback einer Transaktion auszuführen, ohne vorher "
         "BeginTrans zu verwenden."},
        {3044,
         "'$0' ist kein zulässiger Pfad. Stellen Sie sicher, dass der Pfad richtig eingegeben wurde und "
         "dass Sie mit dem Server verbunden sind, auf dem sich die Datei befindet."},
        {3045, "Die Datei '$0' konnte nicht verwendet werden; Datei wird bereits verwendet."},
        {3051, "Die Datei '$0' kann nicht geöffnet werden. Sie wird bereits exklusiv verwendet, oder Sie "
               "benötigen die Berechtigung zum Anzeigen der Daten."},
        {3059, "Vorgang wurde vom Benutzer abgebrochen."},
        {3061, "Zu wenig Parameter. Erwartet $0."},
        {3065, "Auswahlabfragen können nicht ausgeführt werden."},
        {3075, "Syntaxfehler in Abfrageausdruck '$0'."},
        {3078,
         "Das Datenbankmodul findet die Eingabetabelle oder Abfrage '$0' nicht. Stellen Sie sicher, dass "
         "sie existiert und dass der Name richtig eingegeben wurde."},
        {3079,
         "Das angegebene Feld '$0' kann sich auf mehrere Tabellen beziehen, die im FROM-Abschnitt Ihrer "
         "SQL-Anweisung aufgeführt sind."},
        {3085, "Undefinierte Funktion '$0' in Ausdruck."},
        {3112, "Datensätze können nicht gelesen werden; keine Leseberechtigung für '$0'."},
        {3129, "Ungültige SQL-Anweisung; 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT' oder 'UPDATE' erwartet."},
        {3142, "Zeichen nach dem Ende der SQL-Anweisung gefunden."},
        {3159, "Kein gültiges Lesezeichen."},
        {3163, "Das Feld ist zu klein für die Datenmenge, die Sie hinzufügen wollten. Versuchen Sie, weniger "
               "Daten einzufügen."},
        {3164, "Feld kann nicht aktualisiert werden."},
        {3167, "Datensatz ist gelöscht."},
        {3191, "Feld '$0' ist mehrfach definiert."},
        {3197, "Die Datensätze haben sich seit dem Öffnen geändert und können nicht weiter gelesen werden. "
               "Öffnen Sie die Abfrage erneut."},
        {3204, "Datenbank '$0' ist bereits vorhanden."},
        {3218, "Aktualisieren nicht möglich; momentan gesperrt."},
        {3219, "Ungültige Operation."},
        {3234, "Zeitüberschreitung: Die Abfrage lief länger als erlaubt und wurde abgebrochen."},
        {3251, "Operation wird für diesen Objekttyp nicht unterstützt."},
        {3259, "Ungültiger Felddatentyp."},
        {3264, "Keine Felder definiert - Tabelle '$0' kann nicht erstellt werden."},
        {3265, "Element in dieser Auflistung nicht gefunden."},
        {3284, "Index ist bereits vorhanden."},
        {3314,
         "Das Feld '$0' kann keinen Nullwert enthalten, weil die Required-Eigenschaft für dieses Feld auf "
         "True gesetzt ist. Geben Sie einen Wert in dieses Feld ein."},
        {3315, "Feld '$0' kann keine Zeichenfolge der Länge Null sein."},
        {3360, "Abfrage ist zu komplex."},
        {3343, "Nicht erkanntes Datenbankformat '$0'."},
        {3345, "Unbekannter oder ungültiger Feldverweis '$0'."},
        {3349, "Numerischer Feldüberlauf."},
        {3420, "Objekt ungültig oder nicht mehr festgelegt."},
        {3421, "Datentypkonvertierungsfehler."},
        {3464, "Datentypen in Kriterienausdruck unverträglich."},
        {3800, "'$0' ist kein Index in dieser Tabelle."},
    };
    const auto it = texts.constFind(number);
    // The literals contain umlauts, so they are decoded explicitly as UTF-8 and must be stored in
    // that encoding. An unknown number gives a null QString, which isEmpty() reports as empty.
    return it == texts.constEnd() ? QString() : QString::fromUtf8(it.value());
}

} // namespace kivra::dao
