// The commands of the edit menu that go to the active window: print, reports, filter, mark and
// export.

#include "shell/prgGlobal.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "grids/comGridMarks.h"
#include "grids/comMarkieren.h"
#include "grids/comTDBGridSelController.h"
#include "printing/comTDBGridPrinter.h"
#include "reports/comReport.h"
#include "selection/comExport.h"

#include <QPointer>
#include <QTableView>
#include <memory>

namespace kivra {

namespace {

// Failures of the print, report, export and marking runs end the command; they are logged,
// never shown, and never reach the event loop.
template <typename Run> void runIgnoringFailure(const QString& routine, Run run) {
    try {
        run();
    } catch (...) {
        writeLog(errorLogLine(routine, currentFailure()));
    }
}

} // namespace

bool reportArgumentsOfForm(QWidget* form, QString& category, QList<TemplateVariable>& variables) {
    const qint32 key = callFormMember(form, "getReportkey", &comFormCommands::getReportkey).value_or(0);
    if (key == 0) return false;
    const QString keyType =
        callFormMember(form, "getReportKeyType", &comFormCommands::getReportKeyType).value_or(QString());
    category =
        callFormMember(form, "getReportCategory", &comFormCommands::getReportCategory).value_or(QString());
    variables = {TemplateVariable{keyType, QString::number(key)}};
    return true;
}

std::optional<QList<dao::Bookmark>> printSelectionOfGrid(QTableView* grid) {
    if (gridMarkedCount(grid) > 1) return gridMarkedBookmarks(grid);
    return std::nullopt;
}

void doReportsOfActiveForm() {
    QString category;
    QList<TemplateVariable> variables;
    if (!reportArgumentsOfForm(activeForm(), category, variables)) {
        showNotPossible();
        return;
    }
    qint32 repkey = 0;
    QString filterSpec;
    runIgnoringFailure(QStringLiteral("doReportsOfActiveForm"),
                       [&] { comReportCreate(category, variables, repkey, filterSpec); });
}

void doPrintOfActiveForm() {
    QWidget* form = activeForm();
    const std::optional<dao::RecordsetPtr> rs =
        callFormMember(form, "getExportRecordset", &comFormCommands::getExportRecordset);
    if (!rs) return;
    const std::optional<QTableView*> grid =
        callFormMember(form, "getExportDBGrid", &comFormCommands::getExportDBGrid);
    if (!grid) return;
    QTableView* view = *grid;
    if (!view) {
        showNotPossible();
        return;
    }
    const std::optional<QList<dao::Bookmark>> selection = printSelectionOfGrid(view);
    const QString title = form->windowTitle();
    runIgnoringFailure(QStringLiteral("doPrintOfActiveForm"),
                       [&] { printGridRecordset(title, view, *rs, selection ? &*selection : nullptr); });
}

void doExportOfActiveForm() {
    QWidget* form = activeForm();
    const std::optional<dao::RecordsetPtr> rs =
        callFormMember(form, "getExportRecordset", &comFormCommands::getExportRecordset);
    if (!rs) return;
    const std::optional<QString> category =
        callFormMember(form, "getReportCategory", &comFormCommands::getReportCategory);
    if (!category) return;
    const std::optional<QTableView*> grid =
        callFormMember(form, "getExportDBGrid", &comFormCommands::getExportDBGrid);
    if (!grid) return;
    QTableView* view = *grid;
    if (!view) {
        showNotPossible();
        return;
    }
    // Export always takes the marked rows; without any, the current row becomes the mark and
    // stays one. With neither there is nothing to export, and no empty file is written.
    if (!markGridCurrentRowOrTell(view)) return;
    const QString categoryText = *category;
    const QString name =
        IsEmptyOrNull(categoryText) ? QString() : QStringLiteral("Kategorie: ") + categoryText;
    const QList<dao::Bookmark> marked = gridMarkedBookmarks(view);
    runIgnoringFailure(QStringLiteral("doExportOfActiveForm"),
                       [&] { comExportDoExport(*rs, &marked, name); });
}

void doFilterOfActiveForm() {
    callFormMember(activeForm(), "doFilter", &comFormCommands::doFilter, false);
}

void doMarkOfActiveForm() {
    // The window is the one active when the command was chosen: the marking dialog is active
    // while it asks, and the window system may hand activation back only later.
    QPointer<QWidget> form = activeForm();
    const int choice = askMarkSelection();
    if (choice == 0 || !form) return;
    comTDBGridSelController* controller = callFormMember(form, "getMarkierenSelectionController",
                                                         &comFormCommands::getMarkierenSelectionController)
                                              .value_or(nullptr);
    if (!controller) return;
    runIgnoringFailure(QStringLiteral("doMarkOfActiveForm"), [&] {
        if (choice == 2)
            controller->doUnmarkAll();
        else
            controller->doMarkAll();
    });
}

int askMarkSelection() {
    std::unique_ptr<comMarkieren> dialog(new comMarkieren());
    execModal(dialog.get());
    return dialog->getSelection();
}

} // namespace kivra
