#pragma once

#include "shell/MainWindowFixture.h"

#include "platform/printer/Printers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

class QDialog;

namespace kivra::test {

// The running program over the delivered schema, with printers that exist only in the test.
class PrintFixture : public MainWindowFixture {
protected:
    void TearDown() override;

    // Test printers of these names, each writing to its own file in the data folder.
    static void usePrinters(const QStringList& names);
    // A printer definition row with the given key and name and every other column set.
    static void addPrinterDef(int key, const QString& name);
    static int count(const QString& statement);
    // The text pdftotext reads from a PDF file ("" when it cannot).
    static QString pdfText(const QString& path);
};

// A word of a printed page as pdftotext -bbox places it, in millimetres from the top left corner.
struct PdfWord {
    int page = 0; // from 1
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    QString text;
};
QList<PdfWord> pdfWords(const QString& path);
// The words of a page joined into lines (words whose tops lie within 1 mm), top to bottom; each
// line's words in order from the left, joined by blanks.
struct PdfLine {
    double left = 0;
    double top = 0;
    double right = 0;
    QString text;
};
QList<PdfLine> pdfLines(const QList<PdfWord>& words, int page);
int pdfPageCount(const QList<PdfWord>& words);

// The print system as a test sees it: while this lives, the jobs handed to a system printer's
// queue are kept here instead (refused with refusal when it is not empty), and the temporary
// folder is one of the test's own, so that what a job leaves in it can be seen.
class PrintQueueCapture {
public:
    struct Job {
        QString printer;
        QString title;
        QByteArray pdf;
    };
    explicit PrintQueueCapture(const QString& refusal = QString());
    ~PrintQueueCapture();
    PrintQueueCapture(const PrintQueueCapture&) = delete;
    PrintQueueCapture& operator=(const PrintQueueCapture&) = delete;

    QList<Job> jobs() const;
    // The files a job left in the temporary folder, by name, and those the program still holds
    // open there (named or not).
    QStringList leftovers() const;
    // A job's PDF as a file of the data folder, for the PDF readers.
    static QString saved(const Job& job, const QString& name);

private:
    QString m_folder;
    QByteArray m_oldTemp;
    mutable std::mutex m_lock;
    QList<Job> m_jobs;
};

// Clicks the named button of the dialog (or of a window inside it).
void clickButton(QDialog* dialog, const char* name);

} // namespace kivra::test
