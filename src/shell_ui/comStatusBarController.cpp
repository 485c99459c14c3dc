/*
 * Writes the status bar's texts by looking up each label by its object name at every call, so no
 * label pointer is kept. Before initialize(), or once the status bar is destroyed, the calls do
 * nothing. The filter and the record count can shift the panels, so both setters end by moving the
 * check box back to its place.
 */
#include "shell_ui/comStatusBarController.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>

namespace kivra {

comStatusBarController::comStatusBarController(QObject* parent) : QObject(parent) {}

void comStatusBarController::initialize(QStatusBar* l_statusBar, QAbstractButton* l_checkBox) {
    m_statusBar = l_statusBar;
    m_checkBox = l_checkBox;
}

QLabel* comStatusBarController::panel(const char* key) const {
    if (!m_statusBar) return nullptr;
    return m_statusBar->findChild<QLabel*>(QString::fromLatin1(key));
}

void comStatusBarController::setFilterText(const QString& filter) {
    if (QLabel* p = panel("filter")) {
        if (filter.isEmpty()) {
            p->setText(QStringLiteral(" (kein Filter) "));
            p->setVisible(false);
        } else {
            p->setText(QStringLiteral(" Filter: ") + filter + QLatin1Char(' '));
            p->setVisible(true);
        }
    }
    placeCheckBox();
}

void comStatusBarController::setRecordCount(qint32 count, qint32 count2) {
    if (QLabel* p = panel("recordcount")) {
        QString text = QStringLiteral(" Angezeigte Datensätze: ") + QString::number(count);
        // A single marked record is not mentioned: counts 40 and 1 show only the 40, while 40 and
        // 3 add "( markiert: 3 )".
        if (count2 > 1)
            text += QStringLiteral("  ( markiert: ") + QString::number(count2) + QStringLiteral(" )");
        else
            text += QLatin1Char(' ');
        p->setText(text);
    }
    placeCheckBox();
}

void comStatusBarController::setText(const QString& text) {
    if (QLabel* p = panel("std")) p->setText(text);
}

void comStatusBarController::placeCheckBox() {
    if (!m_checkBox) return;
    QLabel* p = panel("filter");
    if (!p) return;
    // The status bar lays its panels out only when it is next shown; do it now so the panel's
    // edge is where the user will see it.
    if (QLayout* layout = m_statusBar->layout()) layout->activate();
    QWidget* parent = m_checkBox->parentWidget();
    // Check box and panel may have different parents, so the panel's edge goes through screen
    // coordinates. With the edge at x = 300 in the box's parent and a box 80 wide, the box moves
    // to x = 220; its height in the window stays.
    const QPoint panelLeft = p->mapToGlobal(QPoint(0, 0));
    const QPoint inParent = parent ? parent->mapFromGlobal(panelLeft) : panelLeft;
    m_checkBox->move(inParent.x() - m_checkBox->width(), m_checkBox->y());
}

} // namespace kivra
