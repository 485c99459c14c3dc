#pragma once

#include "platform/dao/DaoTypes.h"
#include "shell_ui/comDialogForm.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QWidget;

namespace kivra {

class comTDBGridLayout;

// What the three list settings dialogs share: reading a key without writing a default back,
// the tab pages, the buttons, closing, and the colour fields with their samples.

// The text of a key of the list's section; a missing or blank value gives def. Nothing is
// written back: a dialog writes only on OK.
QString gridDialogSetting(const QString& rkey, const QString& key, const QString& def);
// "Ja"/"Nein" read as the lists read it: with def true every text but exactly "Nein" is yes.
bool gridDialogSettingBool(const QString& rkey, const QString& key, bool def);

// The tab strip's look by the program option ReiterModern (called after the window's
// gradient is painted), and the page of the selected tab
// shown and enabled, every other page hidden and disabled.
void styleGridTabStrip(QTabBar* tabs);
void showGridTabPage(QTabBar* tabs, const QList<QWidget*>& pages);

// The end of Abbrechen and of OK: a turn of the message loop, the window hidden, another turn,
// the window closed with result.
void closeGridDialog(QDialog* dialog, int result);

// Row lines need column lines: ticking rows ticks columns and locks it while rows stays ticked.
void linkGridLineBoxes(QCheckBox* rows, QCheckBox* columns);

// The mouse press of the free surface for the edit menu (the right button pops it up).
void gridDialogMousePress(QWidget* dialog, QMouseEvent* event);

// Selects the entry equal to text (case counts); an entry the list lacks is added for this list
// alone, so a stored name the recordset does not offer is kept. An empty text selects nothing.
void selectOrAddEntry(QComboBox* combo, const QString& text);

// The frame of the three dialogs: the section and recordset a dialog is opened on, the store OK
// writes through, OK and Abbrechen, and the edit menu of the free surface. The section is read
// when the dialog is first shown; from then until OK the dialog counts as cancelled.
class comGridSettingsDialog : public comDialogForm {
    Q_OBJECT
public:
    ~comGridSettingsDialog() override;

    // Yes from the end of the opening until OK; readable after the window closed.
    bool wasCanceled() const { return m_canceled; }

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // The tab strip and its pages, of a dialog with pages (null without).
    QTabBar* tbsOptions = nullptr;
    QStackedWidget* pages = nullptr;
    QList<QWidget*> tabControl;

protected:
    comGridSettingsDialog(QWidget* parent, const QString& name, const QString& title, const QString& kind);

    // OK (Enter) and Abbrechen (Escape), at least 1215 twips wide, anchored with the tag "3", in
    // a row at the right end of layout, with first (when given) at its left end. Both end as
    // closeGridDialog does; OK after saveSettings.
    void makeGridOkCancel(QBoxLayout* layout, QWidget* first = nullptr);
    // The tab strip with a tab per caption and its pages ("tabControl(i)"), added to layout; the
    // selected tab shows its page.
    void makeTabPages(QBoxLayout* layout, const QStringList& captions);
    // At the load: the strip styled and its first page shown.
    void showFirstTabPage();

    // The control values of the section, read when first shown.
    virtual void loadSettings() = 0;
    // What OK writes, under the busy cursor while both buttons are off.
    virtual void saveSettings() = 0;

    // Selects the entry whose number the key holds; a stored number no entry has selects
    // nothing. Returns the text read, which numberOf gives back for an unselected box.
    QString selectNumber(QComboBox* combo, const char* key, const char* def) const;
    static QString numberOf(const QComboBox* combo, const QString& read);
    // Writes the look of a list: Erscheinung (fldLayout), the boxes in their order, then
    // Zellentooltips, Mehrfachauswahl and Scroll-Automatik. An unselected box gives back what its
    // selectNumber read (m_layoutRead, m_tooltipsRead).
    void saveLook(QComboBox* layout, std::initializer_list<std::pair<const char*, QCheckBox*>> boxes,
                  QComboBox* tooltips, QCheckBox* multiple, QCheckBox* scroll);

    void mousePressEvent(QMouseEvent* event) override;

    QString m_rkey;
    dao::RecordsetPtr m_rs;
    std::unique_ptr<comTDBGridLayout> m_store;
    QString m_layoutRead;
    QString m_tooltipsRead;

private:
    void formLoad() override;
    void ok();

    bool m_canceled = false;
};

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
