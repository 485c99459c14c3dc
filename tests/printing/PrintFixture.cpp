/*
 * Stands in for printers during tests and reads back what was printed. PDFs go through pdftotext
 * into words placed in millimetres, and the line and page helpers work on that word list alone. A
 * capture object takes the jobs handed to the print submitter and keeps their bytes. Test
 * printers, submitter and TMPDIR are set outside the objects that change them, so the teardown and
 * the destructor have to undo them.
 */
#include "PrintFixture.h"

#include "support/TestEnv.h"

#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "platform/dao/Dao.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <unistd.h>

namespace kivra::test {

void PrintFixture::TearDown() {
    printer::removeTestPrinters();
    MainWindowFixture::TearDown();
}

void PrintFixture::usePrinters(const QStringList& names) {
    QList<printer::TestPrinter> printers;
    // The output file follows the position in the list, not the name: the second printer writes to
    // drucker2.pdf.
    for (int i = 0; i < names.size(); ++i)
        printers.append({names[i], test::dataFolder() + QStringLiteral("/drucker%1.pdf").arg(i + 1)});
    printer::installTestPrinters(printers);
}

void PrintFixture::addPrinterDef(int key, const QString& name) {
    globalDatabase->Execute(
        QStringLiteral(
            "INSERT INTO PRINTDEF (PRINTDEF, NAME, DRUCKER, DRUCKEN, SCHRIFTART, FONTSIZE1, FONTSIZE2, "
            "FONTSIZE3, BOLD1, BOLD2, BOLD3, UNDERLINE1, UNDERLINE2, UNDERLINE3, ZEILEN, RANDLINKS, "
            "RANDOBEN, ABSTAND, FORMAT) VALUES (?, ?, 'Laser', True, 'Courier', 14, 11, 10, False, "
            "False, True, False, True, True, 50, 20, 25, 5, 2)"),
        {Variant(key), Variant(name)}, dao::dbFailOnError);
}

int PrintFixture::count(const QString& statement) {
    return DCount(statement, globalDatabase);
}

QString PrintFixture::pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // A pdftotext that cannot start, runs over 30 seconds or exits with an error gives an empty
    // text.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<PdfWord> pdfWords(const QString& path) {
    QList<PdfWord> words;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return words;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Page tags match without captures and serve only to advance the page counter, which works
    // because matches come in document order.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // PDF points to millimetres: an xMin of 144 becomes 50.8.
    const double mm = 25.4 / 72;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // The ampersand is decoded last; done first, a printed "&lt;", escaped as "&amp;lt;",
        // would end up as "<".
        text.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({page, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                      m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm, text});
    }
    return words;
}

QList<PdfLine> pdfLines(const QList<PdfWord>& words, int page) {
    QList<PdfWord> onPage;
    for (const PdfWord& w : words)
        if (w.page == page) onPage.append(w);
    std::stable_sort(onPage.begin(), onPage.end(),
                     [](const PdfWord& a, const PdfWord& b) { return a.top < b.top; });
    QList<QList<PdfWord>> groups;
    for (const PdfWord& w : onPage) {
        // The distance is measured from the topmost word of the group, not the previous one, so a
        // line cannot creep downwards: tops 10.0, 10.6 and 11.2 give two lines, as 11.2 lies 1.2
        // mm below the first.
        if (groups.isEmpty() || w.top - groups.last().first().top > 1.0) groups.append(QList<PdfWord>());
        groups.last().append(w);
    }
    QList<PdfLine> lines;
    for (QList<PdfWord>& g : groups) {
        std::stable_sort(g.begin(), g.end(),
                         [](const PdfWord& a, const PdfWord& b) { return a.left < b.left; });
        PdfLine line{g.first().left, g.first().top, g.last().right, QString()};
        QStringList texts;
        for (const PdfWord& w : g)
            texts.append(w.text);
        line.text = texts.join(QLatin1Char(' '));
        lines.append(line);
    }
    return lines;
}

// The highest page bearing a word: blank pages before it count, blank ones after it don't, and an
// empty list gives 0.
int pdfPageCount(const QList<PdfWord>& words) {
    int pages = 0;
    for (const PdfWord& w : words)
        pages = std::max(pages, w.page);
    return pages;
}

PrintQueueCapture::PrintQueueCapture(const QString& refusal)
    : m_folder(dataFolder() + QStringLiteral("/tmp")), m_oldTemp(qgetenv("TMPDIR")) {
    // Temporary files that follow TMPDIR now land in a folder of their own, where leftovers() can
    // find them.
    QDir().mkpath(m_folder);
    qputenv("TMPDIR", QFile::encodeName(m_folder));
    printer::setPrintSubmitter(
        [this, refusal](const QString& name, const QString& title, int pdf, QString* error) {
            QByteArray bytes;
            char buffer[65536];
            // pread takes its offset from the bytes gathered so far, so it reads from the start
            // and leaves the descriptor's own position alone.
            for (ssize_t got; (got = ::pread(pdf, buffer, sizeof buffer, bytes.size())) > 0;)
                bytes.append(buffer, got);
            // Guards the job list shared with jobs(); a refused job sets the error and is not
            // recorded.
            const std::lock_guard<std::mutex> hold(m_lock);
            if (!refusal.isEmpty()) {
                *error = refusal;
                return false;
            }
            m_jobs.append({name, title, bytes});
            return true;
        });
}

PrintQueueCapture::~PrintQueueCapture() {
    // The submitter holds a pointer to this object and must be gone before it is.
    printer::setPrintSubmitter({});
    // Null means TMPDIR was unset before, which differs from set but empty.
    if (m_oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTemp);
}

QList<PrintQueueCapture::Job> PrintQueueCapture::jobs() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs;
}

QStringList PrintQueueCapture::leftovers() const {
    QStringList left =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The links in /proc show resolved paths, hence the canonical form; the closing slash keeps a
    // sibling such as "tmp2" from matching.
    const QString folder = QFileInfo(m_folder).canonicalFilePath() + QLatin1Char('/');
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Catches files deleted but still open, which the folder listing misses.
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QString named = size > 0 ? QFile::decodeName(QByteArray(target, size)) : QString();
        if (named.startsWith(folder)) left.append(QStringLiteral("offen: ") + named);
    }
    return left;
}

QString PrintQueueCapture::saved(const Job& job, const QString& name) {
    const QString path = dataFolder() + QLatin1Char('/') + name;
    writeFileBytes(path, job.pdf);
    return path;
}

void clickButton(QDialog* dialog, const char* name) {
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    // A missing button ends only this helper; the calling test runs on.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

} // namespace kivra::test
