#pragma once

#include "binding/comPropertyDialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kivra {

// One stored filter, new (key 0) or stored: its name and condition, the columns of its table to
// insert, and a test of the condition against the database. The caller calls constructor, shows
// the dialog and asks wasChanged afterwards.
class comFilterEigenschaften : public comPropertyDialog {
    Q_OBJECT
public:
    explicit comFilterEigenschaften(QWidget* parent = nullptr);
    ~comFilterEigenschaften() override;

    void constructor(qint32 l_fikey, const QString& l_tablename);
    // True once OK has passed the name check, also when storing failed afterwards.
    bool wasChanged() const { return !m_unchanged; }
    // The filter's key: the one given, or the new one once a new filter was stored.
    qint32 filterKey() const { return m_fikey; }

    QLabel* Label5;
    QLineEdit* fldAUSWAHL;
    QLabel* Label1;
    QPlainTextEdit* fldWHERE;
    QLabel* Label2;
    QListWidget* fldFieldList;
    QPushButton* cmdAdd;
    QPushButton* cmdTest;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void formLoad() override;
    void fillFieldList();
    void cmdAddClick();
    void cmdTestClick();
    void cmdOKClick();

    qint32 m_fikey = 0;
    QString m_tablename;
    bool m_unchanged = true;
};

} // namespace kivra
