// The members of the program's windows, and the refresh broadcasts built on them.

#include "common/comFormMembers.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comSystemError.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace kivra {

comFormCommands::~comFormCommands() = default;

bool comFormCommands::doCut(bool) {
    return false;
}

bool comFormCommands::doCopy(bool) {
    return false;
}

bool comFormCommands::doPaste(bool) {
    return false;
}

bool comFormCommands::doFilter(bool) {
    return false;
}

std::optional<qint32> comFormCommands::getReportkey() {
    return std::nullopt;
}

std::optional<QString> comFormCommands::getReportKeyType() {
    return std::nullopt;
}

std::optional<QString> comFormCommands::getReportCategory() {
    return std::nullopt;
}

std::optional<dao::RecordsetPtr> comFormCommands::getExportRecordset() {
    return std::nullopt;
}

std::optional<QTableView*> comFormCommands::getExportDBGrid() {
    return std::nullopt;
}

std::optional<comTDBGridSelController*> comFormCommands::getMarkierenSelectionController() {
    return std::nullopt;
}

comFormRefresh::~comFormRefresh() = default;

void comFormRefresh::updateKEY(qint32) {}
void comFormRefresh::updateDKEY(qint32) {}
void comFormRefresh::updateRefDat(const QString&) {}
void comFormRefresh::updatePLZ(const QString&, const QString&, const QString&) {}
void comFormRefresh::updateSatz(qint32) {}
void comFormRefresh::updateZusatzfelderPerson() {}
void comFormRefresh::updateFilterliste() {}
void comFormRefresh::updateDruckliste() {}
void comFormRefresh::updatePrinterDefListe() {}
void comFormRefresh::updateReport() {}

comFormCommands* formCommands(QObject* form) {
    return dynamic_cast<comFormCommands*>(form);
}

comFormRefresh* formRefresh(QObject* form) {
    return dynamic_cast<comFormRefresh*>(form);
}

void logFormMemberFailure(QObject* form, const char* member) {
    const QString name = form ? form->objectName() : QString();
    writeLog(errorLogLine(name + QLatin1Char('.') + QString::fromLatin1(member), currentFailure()));
}

namespace {

// The member on every loaded window (only on those of that form name, when given); a window
// that a member closes on the way is skipped.
void broadcast(const char* name, const std::function<void(comFormRefresh&)>& call,
               const QString& onlyFormName = QString()) {
    // A refresh ends the command that changed the data (with a million persons it reads for
    // seconds): what is typed while it runs, or was typed while the command ran, must not reach
    // the window behind it, where Escape closes the list. Inside the command's own scope this
    // one is that scope's part.
    comBusyCancelScope refreshing;
    refreshing.workDone();
    QList<QPointer<QWidget>> forms;
    for (QWidget* form : loadedForms())
        forms.append(form);
    for (const QPointer<QWidget>& form : forms) {
        if (!form) continue;
        if (!onlyFormName.isEmpty() && formName(form) != onlyFormName) continue;
        comFormRefresh* members = formRefresh(form);
        if (!members) continue;
        try {
            call(*members);
        } catch (...) {
            logFormMemberFailure(form, name);
        }
    }
}

} // namespace

void notifyUpdateKEY(qint32 key) {
    broadcast("updateKEY", [key](comFormRefresh& w) { w.updateKEY(key); });
}

void notifyUpdateDKEY(qint32 dkey) {
    broadcast("updateDKEY", [dkey](comFormRefresh& w) { w.updateDKEY(dkey); });
}

void notifyUpdateRefDat(const QString& value) {
    broadcast("updateRefDat", [&value](comFormRefresh& w) { w.updateRefDat(value); });
}

void notifyUpdatePLZ(const QString& country, const QString& postalCode, const QString& town) {
    broadcast("updatePLZ", [&](comFormRefresh& w) { w.updatePLZ(country, postalCode, town); });
}

void notifyUpdateSatz(qint32 setKey) {
    broadcast("updateSatz", [setKey](comFormRefresh& w) { w.updateSatz(setKey); });
}

void notifyUpdateZusatzfelderPerson() {
    broadcast(
        "updateZusatzfelderPerson", [](comFormRefresh& w) { w.updateZusatzfelderPerson(); },
        QStringLiteral("kivPersonenEigenschaften"));
}

void refreshListDialog(const QString& dialogName, const char* name, void (comFormRefresh::*member)()) {
    QWidget* dialog = FindForm(dialogName);
    if (!dialog) return;
    // The arrow with hourglass while the list reloads, restored however the member ends.
    comBusyCursor busy;
    callFormMember(dialog, name, member);
}

} // namespace kivra
