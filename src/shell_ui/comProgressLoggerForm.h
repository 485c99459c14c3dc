#pragma once

#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QTimer>
#include <vector>

class QListView;
class QPushButton;

namespace kivra {

class ProgressLines;

// The progress log: a modeless window listing the steps of a long operation. While the run
// goes on it cannot be closed; afterwards the user closes it or saves the lines to a file.
class comProgressLoggerForm : public QDialog {
    Q_OBJECT
public:
    comProgressLoggerForm();

    // Appends a line and selects it, so the list scrolls to the newest line; while lines come
    // in quick succession, the list shows them at the end of the paint interval.
    void addItem(const QString& item);
    // Appends the lines as addItem appends each, measured together.
    void addItems(const QStringList& items);
    // The lines added so far, shown or not yet.
    int lineCount() const;
    QString line(int row) const;
    void setLine(int row, const QString& text);
    // The run has ended: the window may be closed and saved.
    void doStop();

    bool isRunning() const { return m_running; }

    QListView* listProgress = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void saveLog();
    void resumePainting();
    void showNewLines();
    void widenFor(const QString& text);
    void widenFor(const QStringList& texts);
    int lineWidth(const QFontMetrics& metrics, const QString& text);

    ProgressLines* m_lines = nullptr;
    bool m_running = true;
    QTimer m_paintPause; // runs while the list is not painted
    QFont m_advanceFont;
    std::vector<int> m_advances; // of the Latin-1 characters in m_advanceFont
};

} // namespace kivra
