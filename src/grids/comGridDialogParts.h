#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QComboBox;
class QDialog;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTabBar;
class QWidget;

namespace kivra {

// What the three list settings dialogs share: reading a key without writing a default back,
// the tab pages, the buttons, closing, and the colour fields with their samples.

// The text of a key of the list's section; a missing or blank value gives def. Nothing is
// written back: a dialog writes only on OK.
QString gridDialogSetting(const QString& rkey, const QString& key, const QString& def);
// "Ja"/"Nein" read as the lists read it: with def true every text but exactly "Nein" is yes.
bool gridDialogSettingBool(const QString& rkey, const QString& key, bool def);

// A push button of these dialogs, named, with its caption and the anchor tag "3" for OK and
// Abbrechen.
QPushButton* gridDialogButton(QWidget* parent, const QString& name, const QString& caption);

// The tab strip's look by the program option ReiterModern (called after the window's
// gradient is painted), and the page of the selected tab
// shown and enabled, every other page hidden and disabled.
void styleGridTabStrip(QTabBar* tabs);
void showGridTabPage(QTabBar* tabs, const QList<QWidget*>& pages);

// The end of Abbrechen and of OK: a turn of the message loop, the window hidden, another turn,
// the window closed with result.
void closeGridDialog(QDialog* dialog, int result);

// The mouse press of the free surface for the edit menu (the right button pops it up).
void gridDialogMousePress(QWidget* dialog, QMouseEvent* event);

// Selects the entry equal to text (case counts); an entry the list lacks is added for this list
// alone, so a stored name the recordset does not offer is kept. An empty text selects nothing.
void selectOrAddEntry(QComboBox* combo, const QString& text);

// The colour lines of a settings dialog: line i has a text colour field fldColor(i) and a
// background field fldBack(i), which is also the line's sample (its background the line's
// background, its text colour the line's text colour, bold and italic as the line's boxes say).
// Fields take hexadecimal digits only; leaving a field upper-cases its text and completes it
// with "FFFFFF" (background) or "000000" (text colour) on the left to its last six characters;
// a double click picks the colour in the colour dialog.
class comGridColourLines : public QObject {
    Q_OBJECT
public:
    explicit comGridColourLines(QWidget* owner);

    // Makes the two fields of line i and returns them through the arguments.
    void addLine(int i, QWidget* parent, QLineEdit*& colour, QLineEdit*& back);

    // Fills line i with the texts read; a blank background shows "FFFFFF" and is remembered as
    // blank until the user changes the field, so OK can store the blank again.
    void load(int i, const QString& back, const QString& colour);
    // The sample of line i from the two texts (a text that is not hexadecimal is black).
    void paint(int i);
    void setBold(int i, bool on);
    void setItalic(int i, bool on);

    QString back(int i) const;
    QString colour(int i) const;
    // True while the background still shows the white that stood for a blank key.
    bool backStillBlank(int i) const;
    // Lines i and j with the same two texts.
    bool sameColours(int i, int j) const;

    // The validation of a field (what leaving it does).
    void validate(int i, bool background);
    // The double click: picks the colour; false when the dialog was cancelled.
    bool pick(int i, bool background);

signals:
    // After the validation of a field of line i.
    void validated(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Line {
        QLineEdit* colour = nullptr;
        QLineEdit* back = nullptr;
        bool blank = false;
    };
    QWidget* m_owner;
    QMap<int, Line> m_lines;
    bool m_picking = false;
};

} // namespace kivra
