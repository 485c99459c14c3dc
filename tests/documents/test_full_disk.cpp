// Every writer of a file the user names, on a disk that fills: with room for half the new file,
// one byte less than the new file, exactly the new file and one byte more, the old file stays or
// the new one is whole, and a failure is said naming the file.

#include "ScanBackend.h"

#include "common/comModal.h"
#include "documents/comMinitext.h"
#include "documents/comScannen.h"
#include "grids/comGridActions.h"
#include "platform/grid/ArrayTableModel.h"
#include "platform/grid/KivGridView.h"
#include "platform/isam/ExportWriter.h"
#include "platform/printer/Printers.h"
#include "printing/comTDBGridPrinter.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

const QByteArray kOld = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\pard alt}";

// Answers every message box with OK and keeps its text; an editor that ran its actions and closed
// itself returns as it ended.
class Boxes {
public:
    Boxes() {
        setModalAnswerer([this](QDialog* d) {
            if (auto* box = qobject_cast<QMessageBox*>(d)) {
                texts << box->text();
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
                return 1;
            }
            return d->result();
        });
    }
    ~Boxes() { installFailingAnswerer(); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    QStringList texts;
};

// Writes target (or, for the scanner, a page it names itself) with room bytes for any file, the
// limit held around the write alone; returns the file written and adds what the writer said
// without a box.
using Write = std::function<QString(const QString& target, rlim_t room, QStringList& said)>;

struct Writer {
    const char* name;
    const char* file; // "" for the scanner, which names its pages
    Write write;
    // Whether bytes are a whole file; without it, whole is byte for byte the file written
    // without a limit.
    std::function<bool(const QByteArray&)> whole;
};

QString editorSave(const QString& target, rlim_t room, QStringList&) {
    comMinitextDialog dialog;
    dialog.filename = target;
    dialog.show();
    dialog.rtbText->moveCursor(QTextCursor::End);
    dialog.rtbText->insertPlainText(QString(5000, QLatin1Char('x')));
    {
        FileSizeLimit full(room);
        dialog.saveFile();
    }
    dialog.cmdSave->setEnabled(false);
    dialog.reject();
    return target;
}

QString rtfTemplate(const QString& target, rlim_t room, QStringList&) {
    const QString templ = dataFolder() + QStringLiteral("/Vorlage.rtf");
    writeFileBytes(templ, kOld.chopped(4) + "<A>\\par}");
    FileSizeLimit full(room);
    comDokumentProcessRtfTemplate(templ, target, {{"A", QString(5000, QLatin1Char('v'))}}, false);
    return target;
}

QString gridReportOf(const QString& target, rlim_t room, QStringList&) {
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back({Variant(QStringLiteral("Name %1").arg(i)), Variant(QStringLiteral("Ort %1").arg(i))});
    ArrayTableModel model({QStringLiteral("NAME"), QStringLiteral("ORT")});
    model.setRows(std::move(rows));
    KivGridView grid;
    grid.setRows(&model);
    grid.addColumn({QStringLiteral("Name"), QStringLiteral("NAME")});
    grid.addColumn({QStringLiteral("Wohnort"), QStringLiteral("ORT")});
    FileSizeLimit full(room);
    gridReport(&grid, target);
    return target;
}

QString pdfPrint(const QString& target, rlim_t room, QStringList&) {
    printer::installTestPrinters({{QStringLiteral("Testdrucker"), target}});
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("Zeile %1 der Liste").arg(i);
    QTextDocument document;
    document.setPlainText(lines.join(QLatin1Char('\n')));
    {
        FileSizeLimit full(room);
        printTextDocument(document, QStringLiteral("Liste"));
    }
    printer::removeTestPrinters();
    return target;
}

Write scanPage(const char* format) {
    return [format](const QString&, rlim_t room, QStringList&) {
        useTestBackend();
        setScan("Bildformat", QString::fromLatin1(format));
        setScan("Einzugsverfahren", QStringLiteral("0"));
        setScan("Stapelscan", QStringLiteral("0"));
        comScannen dialog;
        dialog.strStorePath = scanFolder();
        dialog.show();
        {
            FileSizeLimit full(room);
            dialog.cmdScannen->click();
        }
        const QString page = listOf(dialog.strResultList).value(0);
        dialog.cmdCancel->click();
        return page;
    };
}

Write exportTo(isam::ExportFormat format) {
    return [format](const QString& target, rlim_t room, QStringList& said) {
        try {
            auto writer = isam::createExportWriter(format);
            FileSizeLimit full(room);
            writer->begin(target, QStringLiteral("Liste"));
            writer->field({QStringLiteral("NAME"), 10, 40});
            writer->field({QStringLiteral("ZAHL"), 7, 0});
            for (int i = 0; i < 200; ++i)
                writer->row({Variant(QStringLiteral("Name %1").arg(i)), Variant(i + 0.5)});
            writer->finish();
        } catch (const isam::IsamError& e) {
            said << e.description();
        }
        return target;
    };
}

bool endsAsPdf(const QByteArray& bytes) {
    return bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF");
}

// A workbook whose end record is there; the writer itself reads every part back.
bool endsAsZip(const QByteArray& bytes) {
    return bytes.startsWith("PK") && bytes.right(22).startsWith("PK\x05\x06");
}

// A scanned page is whole when its own header's size is what the file holds and, for a JPEG, its
// end marker is there. The test device does not promise the same page twice (a loaded run gave
// another page of the same size), so the bytes of the first scan are no measure.
bool endsAsBmp(const QByteArray& bytes) {
    if (bytes.size() < 14 || !bytes.startsWith("BM")) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
    const quint32 declared = p[0] | p[1] << 8 | p[2] << 16 | static_cast<quint32>(p[3]) << 24;
    return declared == static_cast<quint32>(bytes.size());
}

bool endsAsJpeg(const QByteArray& bytes) {
    return bytes.startsWith("\xFF\xD8") && bytes.endsWith("\xFF\xD9");
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(FullDisk, EveryWriterLeavesTheOldFileOrTheWholeNewOneAndSaysWhy) {
    const Writer writers[] = {
        {"Texteditor", "Brief.rtf", editorSave, {}},
        {"RTF-Vorlage", "Bericht.rtf", rtfTemplate, {}},
        {"Listenbericht", "Liste.html", gridReportOf, {}},
        {"PDF-Druck", "Liste.pdf", pdfPrint, endsAsPdf},
        {"Scan JPG", "", scanPage("JPG"), endsAsJpeg},
        {"Scan BMP", "", scanPage("BMP"), endsAsBmp},
        {"Scan TIF", "", scanPage("TIF"), {}},
        {"Export Text", "Export.txt", exportTo(isam::ExportFormat::Text), {}},
        {"Export HTML", "Export.htm", exportTo(isam::ExportFormat::Html), {}},
        {"Export dBase", "Export.dbf", exportTo(isam::ExportFormat::DBase), {}},
        {"Export Excel", "Export.xlsx", exportTo(isam::ExportFormat::Excel), endsAsZip},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const bool scanner = !*w.file;
        const QString folder =
            scanner ? scanFolder() : dataFolder() + QLatin1Char('/') + QString::fromUtf8(w.name);
        const QString target = scanner ? QString() : folder + QLatin1Char('/') + QString::fromLatin1(w.file);
        auto reset = [&] {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            if (!scanner) writeFileBytes(target, kOld);
        };
        auto run = [&](rlim_t room, QString* written) {
            QStringList said;
            Boxes boxes;
            *written = w.write(target, room, said);
            return said + boxes.texts;
        };

        reset();
        QString written;
        const QStringList freeRun = run(RLIM_INFINITY, &written);
        ASSERT_TRUE(freeRun.isEmpty()) << freeRun.join(QLatin1String(" / ")).toStdString();
        const QByteArray fresh = readFileBytes(written);
        ASSERT_FALSE(fresh.isEmpty());
        ASSERT_NE(fresh, kOld);
        const qint64 size = fresh.size();

        for (const qint64 room : {size / 2, size - 1, size, size + 1}) {
            SCOPED_TRACE(room - size);
            reset();
            const QStringList said = run(static_cast<rlim_t>(room), &written);
            const QString file = scanner ? written : target;
            const QByteArray now = file.isEmpty() ? QByteArray() : readFileBytes(file);
            const bool isNew = !now.isEmpty() && (w.whole ? w.whole(now) : now == fresh);
            const bool isOld = scanner ? file.isEmpty() && filesIn(folder).isEmpty() : now == kOld;
            EXPECT_TRUE(isNew || isOld) << now.size() << " of " << size << " bytes";
            // The new file needs all its bytes (whatever else a writer makes on the way may need more);
            // a PDF or a workbook carries the time it was made, and its size may differ by a byte.
            if (room < size && (!w.whole || room == size / 2))
                EXPECT_TRUE(isOld) << now.size() << " of " << size << " bytes";
            if (isOld) {
                ASSERT_FALSE(said.isEmpty());
                const QString named = scanner ? QStringLiteral("Fehler beim Speichern der Bilddatei")
                                              : QString::fromLatin1(w.file);
                EXPECT_TRUE(said.join(QLatin1Char(' ')).contains(named)) << said.join(" / ").toStdString();
            }
            // Nothing of the attempt stays beside the target.
            const QStringList expected =
                scanner ? (isNew ? QStringList{QFileInfo(file).fileName()} : QStringList{})
                        : QStringList{QString::fromLatin1(w.file)};
            EXPECT_EQ(filesIn(folder), expected);
        }
    }
}
