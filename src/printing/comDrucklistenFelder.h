#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QGridLayout;
class QListWidget;
class QPushButton;
class QWidget;

namespace kivra {

class Variant;

// The size a print list gives a newly added field: by the data type of the column of that name
// (case counts) in the table; "15" when the table or the column is not found.
QString defaultFieldSize(const QString& table, const QString& field);

// The heading a main field gets when added: the part after the first ".", each word starting
// upper case and going on lower case ("PERSONEN.NAME" gives "Name").
QString defaultFieldHeading(const QString& field);

// The input box of the headings and sizes: "" when cancelled or left empty. A "|" typed is
// dropped, since it would split the stored lists apart.
QString askFieldText(const QString& prompt, const QString& title, const QString& defaultText);

// The entries in alphabetical order (case ignored, equal ones as they came): the choice lists
// stay sorted however they are filled.
QStringList sortedChoices(QStringList entries);
// Replaces the combo's list by the entries, nothing selected and its text kept, without
// announcing a choice.
void setChoiceList(QComboBox* combo, const QStringList& entries);

// One field group of the print-list property dialog: the available fields, ">" and "<", and the
// three parallel lists of the chosen fields, their headings and their sizes. The detail group's
// control names end in "2" and its new columns get a heading of one blank.
class comDrucklistenFeldgruppe : public QObject {
    Q_OBJECT
public:
    // tableText answers the group's table, whose column types give the default sizes.
    comDrucklistenFeldgruppe(QWidget* parent, bool detail, std::function<QString()> tableText);

    // Puts the group's labels and controls into the grid from the row on (two rows).
    void placeInto(QGridLayout* grid, int row);

    void addField();
    void removeField();
    void changeHeading();
    void changeSize();
    // Empties the available fields, or the chosen columns.
    void clearAvailable();
    void clearChosen();

    // Fills the three lists from the stored texts; Null and empty text give no entry.
    void load(const Variant& fields, const Variant& headings, const Variant& sizes);
    // The three lists as stored: entries joined by "|", a missing heading or size empty.
    QString storedFields() const;
    QString storedHeadings() const;
    QString storedSizes() const;
    int columnCount() const;

    QListWidget* lstFieldList;
    QPushButton* cmdAdd;
    QPushButton* cmdRemove;
    QListWidget* lstFelder;
    QListWidget* lstTitel;
    QListWidget* lstSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QListWidget*> parallel() const { return {lstFelder, lstTitel, lstSize}; }
    // Makes the row current in all three lists and lines up their top rows with the source's.
    void selectRow(int row);
    void alignTops(QListWidget* source);
    void changeEntry(QListWidget* list, const QString& prompt, const QString& title);
    QString joined(const QListWidget* list) const;

    bool m_detail;
    std::function<QString()> m_tableText;
    bool m_syncing = false;
};

} // namespace kivra
