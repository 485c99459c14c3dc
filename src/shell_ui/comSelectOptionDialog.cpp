#include "shell_ui/comSelectOptionDialog.h"

#include "common/comConvert.h"
#include "common/comForms.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace kivra {

namespace {

// Breaks a text at blanks into lines no wider than the room, so a long option shows in two
// lines as the design has room for.
QString wrapToWidth(const QString& text, const QFontMetrics& metrics, int room) {
    if (metrics.horizontalAdvance(text) <= room) return text;
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > room) {
            lines.append(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

void setTop(QWidget* w, int top) {
    w->move(w->x(), top);
}
void setHeight(QWidget* w, int height) {
    w->resize(w->width(), height);
}

} // namespace

comSelectOptionDialog::comSelectOptionDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comSelectOptionDialog"), QString(),
                    Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Bitte wählen Sie..."));
    setPlainBackground();
    setFixedSize(pixelsFromTwips(4680), pixelsFromTwips(3165));

    Frame1 = new QGroupBox(QStringLiteral("Auswahl"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(pixelsFromTwips(90), pixelsFromTwips(120), pixelsFromTwips(4485),
                        pixelsFromTwips(2400));
    const int tops[5] = {210, 630, 1050, 1470, 1890};
    for (int i = 0; i < 5; ++i) {
        Option[i] = new QRadioButton(Frame1);
        Option[i]->setObjectName(QStringLiteral("Option%1").arg(i));
        Option[i]->setGeometry(pixelsFromTwips(120), pixelsFromTwips(tops[i]), pixelsFromTwips(4185),
                               pixelsFromTwips(420));
    }
    Option[0]->setChecked(true);

    cmdOK = makeButton(
        "cmdOK", QStringLiteral("OK"), 0, [this] { okClicked(); }, Role::Default, 0);
    cmdOK->setGeometry(pixelsFromTwips(2220), pixelsFromTwips(2640), pixelsFromTwips(1080),
                       pixelsFromTwips(390));
    cmdCancel = makeButton(
        "cmdCancel", QStringLiteral("Abbrechen"), 0,
        [this] {
            m_result = 0;
            reject();
        },
        Role::Cancel, 0);
    cmdCancel->setGeometry(pixelsFromTwips(3480), pixelsFromTwips(2640), pixelsFromTwips(1080),
                           pixelsFromTwips(390));

    // The close box and Escape end the dialog as "Abbrechen" does.
    connect(this, &QDialog::rejected, this, [this] { m_result = 0; });
}

void comSelectOptionDialog::constructor(const QString& opt1, const QString& opt2, const QString& opt3,
                                        const QString& opt4, const QString& opt5, const QString& title) {
    m_options[0] = opt1;
    m_options[1] = opt2;
    m_options[2] = opt3;
    m_options[3] = opt4;
    m_options[4] = opt5;
    m_title = title;
}

// Runs once, before the window is first placed on the screen. The window is scaled by then:
// the design's distances are taken at the form size too.
void comSelectOptionDialog::formLoad() {
    // Texts that all fit in one line let every option button lose part of its height.
    const QFontMetrics metrics(font());
    const int room = Option[0]->width() - (2 * Option[0]->x() + Option[0]->height());
    int widest = 0;
    for (const QString& text : m_options)
        widest = qMax(widest, metrics.horizontalAdvance(text));
    if (widest < room) {
        const int s = IsEmptyOrNull(m_options[3]) ? designPixels(60) : designPixels(90);
        setTop(Option[0], Option[0]->y() + s);
        for (int k = 2; k <= 4; ++k)
            setTop(Option[k], Option[k]->y() - (k - 1) * s);
        // Each option reaches to the next one's top as the window's scaling placed them, so
        // sizes that round apart never make two of them overlap.
        for (int k = 0; k < 4; ++k)
            setHeight(Option[k], Option[k + 1]->y() - Option[k]->y());
        setHeight(Option[4], Option[3]->height());
        setHeight(Frame1, Frame1->height() - 4 * s);
        setTop(cmdOK, cmdOK->y() - 4 * s);
        setTop(cmdCancel, cmdCancel->y() - 4 * s);
        setFixedHeight(height() - 4 * s);
    }

    // Blank options at the end give their room back.
    auto drop = [this](int index, int amount) {
        Option[index]->setVisible(false);
        Option[index]->setEnabled(false);
        setHeight(Frame1, Frame1->height() - amount);
        setTop(cmdOK, cmdOK->y() - amount);
        setTop(cmdCancel, cmdCancel->y() - amount);
        setFixedHeight(height() - amount);
    };
    const int optionHeight = Option[0]->height();
    for (int index = 4; index >= 2; --index) {
        if (IsEmptyOrNull(m_options[index]))
            drop(index, index == 2 ? optionHeight - designPixels(30) : optionHeight);
        else
            Option[index]->setText(wrapToWidth(m_options[index], metrics, room));
    }
    Option[0]->setText(wrapToWidth(m_options[0], metrics, room));
    Option[1]->setText(wrapToWidth(m_options[1], metrics, room));

    if (!IsEmptyOrNull(m_title)) setWindowTitle(m_title);
    if (nOption >= 1 && nOption <= 5) Option[nOption - 1]->setChecked(true);
    m_result = 0;
}

void comSelectOptionDialog::okClicked() {
    m_result = 0;
    for (int i = 0; i < 5; ++i)
        if (Option[i]->isChecked()) m_result = i + 1;
    accept();
}

} // namespace kivra
