#include "shell/prgGlobal.h"

#include "common/comForms.h"
#include "shell/kivMain.h"

#include <QAction>
#include <QMetaMethod>

namespace kivra {

namespace {

// Calls a member by name; false when the window lacks it or the call fails. A pointer result
// lands in result.
bool probe(QObject* window, const char* member, bool withSimulate, void** result = nullptr) {
    if (!window) return false;
    const QMetaObject* meta = window->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != member) continue;
        if (method.parameterCount() != (withSimulate ? 1 : 0)) continue;
        void* pointer = nullptr;
        bool ok = false;
        try {
            const QGenericReturnArgument ret =
                result ? QGenericReturnArgument(method.typeName(), &pointer) : QGenericReturnArgument();
            bool simulate = true;
            ok = withSimulate ? method.invoke(window, Qt::DirectConnection, ret, Q_ARG(bool, simulate))
                              : method.invoke(window, Qt::DirectConnection, ret);
        } catch (...) {
            ok = false;
        }
        if (ok && result) *result = pointer;
        return ok;
    }
    return false;
}

} // namespace

void updateMainMenus(const QString& formName) {
    const QString name = formName.section(QLatin1Char('#'), 0, 0);
    const QList<QWidget*> forms = loadedForms();
    bool open = forms.size() > 3;
    if (!open && name != QLatin1String("kivMain")) {
        for (QWidget* form : forms) {
            const QString n = form->objectName();
            if (n != QLatin1String("kivMain") && n != QLatin1String("kivStartMenue") &&
                n != QLatin1String("comTDBGridImages")) {
                open = true;
                break;
            }
        }
    }
    kivMain* main = mainForm();
    if (!main) return;
    main->menuItem(QStringLiteral("Datei_Schliessen"))->setEnabled(open);
    main->menuItem(QStringLiteral("Datei_AllesSchliessen"))->setEnabled(open);
    main->menuItem(QStringLiteral("Datei_Sicherung"))->setEnabled(!open);
    main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(false);
    updateEditMenus(name);
    main->menuItem(QStringLiteral("Fenster_Fenster"), 9)->setEnabled(open);
    main->menuItem(QStringLiteral("Fenster_Fenster"), 10)->setEnabled(open);
    main->toolbarButton(QStringLiteral("tlbVorwärts"))->setEnabled(open);
    main->toolbarButton(QStringLiteral("tlbRückwärts"))->setEnabled(open);
}

void updateEditMenus(const QString& formName) {
    kivMain* main = mainForm();
    if (!main) return;
    QWidget* w = FindForm(formName);
    auto item = [main](int index) { return main->menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), index); };
    item(2)->setEnabled(probe(w, "doCopy", true));
    item(1)->setEnabled(probe(w, "doCut", true));
    item(3)->setEnabled(probe(w, "doPaste", true));
    const bool reports = probe(w, "getReportKeyType", false);
    item(6)->setEnabled(reports);
    main->toolbarButton(QStringLiteral("tlbBearbeiten_Berichte"))->setEnabled(reports);
    const bool filter = probe(w, "doFilter", true);
    item(8)->setEnabled(filter);
    main->toolbarButton(QStringLiteral("tlbBearbeiten_Filter"))->setEnabled(filter);
    void* controller = nullptr;
    item(9)->setEnabled(probe(w, "getMarkierenSelectionController", false, &controller) && controller);
    void* grid = nullptr;
    const bool hasGrid = probe(w, "getExportDBGrid", false, &grid) && grid;
    item(10)->setEnabled(hasGrid);
    item(5)->setEnabled(hasGrid);
}

} // namespace kivra
