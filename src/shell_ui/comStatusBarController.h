#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLabel;
class QStatusBar;

namespace kivra {

// Writes the three panels of a list window's status bar in the one format every list shares.
// The panels are labels inside the status bar named by their keys: "std" (free text, the
// search text typed so far), "filter" (the active filter) and "recordcount" (shown and marked
// records). An optional filter check box is kept just left of the "filter" panel.
class comStatusBarController : public QObject {
    Q_OBJECT
public:
    explicit comStatusBarController(QObject* parent = nullptr);

    Q_INVOKABLE void initialize(QStatusBar* l_statusBar, QAbstractButton* l_checkBox = nullptr);
    Q_INVOKABLE void setFilterText(const QString& filter);
    Q_INVOKABLE void setRecordCount(qint32 count, qint32 count2);
    Q_INVOKABLE void setText(const QString& text);

private:
    QLabel* panel(const char* key) const;
    void placeCheckBox();

    QPointer<QStatusBar> m_statusBar;
    QPointer<QAbstractButton> m_checkBox;
};

} // namespace kivra
