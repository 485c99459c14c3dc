// The office templates through the program's own LibreOffice. One office serves the whole
// executable (it starts on first need and stops with the application), so the tests keep their
// office round trips few. Without LibreOffice these tests fail: CI installs it (scripts/setup).

#include "common/comBesideRun.h"
#include "common/comBusyCancelScope.h"
#include "common/comHooks.h"
#include "common/comMessage.h"
#include "common/comSetting.h"
#include "common/comTickCount.h"
#include "documents/comDokument.h"
#include "documents/comOfficeTemplate.h"
#include "documents/prgDokument.h"
#include "platform/dao/Recordset.h"
#include "platform/office/Office.h"
#include "platform/zip/ZipArchive.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comProgressIndicatorForm.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kivra {
namespace {

using test::LogCapture;
using test::ScriptedAnswerer;

// A macro of a template writes this file when it runs; the office inherits the variable.
const QString kMacroMarker =
    QDir::temp().filePath(QStringLiteral("kivra-macro-%1").arg(QCoreApplication::applicationPid()));
const bool kMarkerSet = qputenv("KIVRA_MACRO_MARKER", kMacroMarker.toLocal8Bit());
// Lets this suite's office helper take another macro mode than "never" for one load, so that a
// test can show the macro would run.
const bool kMacroModeSwitch = qputenv("KIVRA_TEST_OFFICE_MACRO_MODE", "1");
// While this file exists the office helper holds in a list's placement.
const QString kHold =
    QDir::tempPath() + QStringLiteral("/kivra-halt-%1").arg(QCoreApplication::applicationPid());
const bool kHoldSwitch = qputenv("KIVRA_TEST_OFFICE_HOLD", QFile::encodeName(kHold));

QString data(const QString& name) {
    return QStringLiteral(KIVRA_SOURCE_DIR "/tests/documents/data/") + name;
}

QString target(const QString& name) {
    return test::dataFolder() + QLatin1Char('/') + name;
}

// The text of an ODF file's body: one line per paragraph (each table cell is one).
QStringList odfLines(const QString& path) {
    QTemporaryDir folder;
    zip::UnpackOptions options;
    zip::unpack(path, folder.path(), options);
    QString xml = QString::fromUtf8(test::readFileBytes(folder.filePath(QStringLiteral("content.xml"))));
    xml.replace(QRegularExpression(QStringLiteral("<text:s( text:c=\"(\\d+)\")?/>")), QStringLiteral(" "));
    xml.replace(QRegularExpression(QStringLiteral("<text:line-break/>")), QStringLiteral("|"));
    xml.replace(QRegularExpression(QStringLiteral("</text:p>|</text:h>")), QStringLiteral("\n"));
    xml.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    xml.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    xml.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return xml.split(QLatin1Char('\n'));
}

// A Word file read back through the office as ODF.
QStringList wordLines(const QString& path) {
    office::Office& office = office::Office::instance();
    const qint64 doc =
        office.call(QStringLiteral("load"), {{QStringLiteral("url"), QUrl::fromLocalFile(path).toString()}})
            .toInteger();
    const QString odt = path + QStringLiteral(".odt");
    officeCall(QStringLiteral("store"), doc,
               {{QStringLiteral("url"), QUrl::fromLocalFile(odt).toString()},
                {QStringLiteral("filter"), QStringLiteral("writer8")}});
    QStringList names;
    for (const QJsonValue& v : officeCall(QStringLiteral("bookmark_names"), doc).toArray())
        names.append(QStringLiteral("bookmark:") + v.toString());
    officeCall(QStringLiteral("close"), doc);
    return odfLines(odt) + names;
}

// The media type an ODF file declares for itself.
QString odfMimetype(const QString& path) {
    QTemporaryDir folder;
    zip::UnpackOptions options;
    zip::unpack(path, folder.path(), options);
    return QString::fromLatin1(test::readFileBytes(folder.filePath(QStringLiteral("mimetype"))));
}

QByteArray head(const QString& path, int n) {
    return test::readFileBytes(path).left(n);
}

const QByteArray kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

class OfficeTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        db = test::openFreshDatabase();
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"NAME", dao::dbText, 50}, {"VORNAME", dao::dbText, 50}});
        for (const auto& [name, first] : {std::pair{"Schulz", "Anna"}, {"Meier", "Hans"}, {"=1+1", "@x"}})
            db->Execute(
                QStringLiteral("INSERT INTO PERSONEN (NAME, VORNAME) VALUES ('%1', '%2')").arg(name, first));
        resetOfficeDetection();
        hooks().documentFunction = [this](const QString& request, QList<TemplateVariable>&,
                                          const QString& row, dao::Recordset* rs, qint16 k) -> QString {
            requests.append(request);
            if (onRequest) onRequest(request, k);
            if (request == QLatin1String("GetFunctions")) return functions;
            if (request == QLatin1String("ListeTest:GetSQL")) return listSql;
            if (request != QLatin1String("ListeTest")) return QString();
            QString text = row;
            if (rs)
                return text.replace(QStringLiteral("<a>"), rs->value(QStringLiteral("NAME")).toString())
                    .replace(QStringLiteral("<b>"), QStringLiteral("<LfdNr>"));
            if (k == 2) return QString();
            return text.replace(QStringLiteral("<a>"), QStringLiteral("A%1").arg(k))
                .replace(QStringLiteral("<b>"), QStringLiteral("B%1").arg(k));
        };
    }
    void TearDown() override {
        hooks().documentFunction = nullptr;
        onRequest = nullptr;
        test::closeHandles();
    }

    QList<TemplateVariable> variables() const {
        return {{QStringLiteral("Schluessel"), QStringLiteral("Wert aus Zeile 0")},
                {QStringLiteral("NAME"), QStringLiteral("Muster")},
                {QStringLiteral("VORNAME"), QStringLiteral("Erika")},
                {QStringLiteral("ort"), QStringLiteral("klein")},
                {QStringLiteral("Ort"), QStringLiteral("Bonn")},
                {QString(), QStringLiteral("leere Zeile")},
                {QStringLiteral("Zeilen"), QStringLiteral("eins\r\nzwei")},
                {QStringLiteral("Leer"), QString()},
                {QStringLiteral("TITEL"), QStringLiteral("Titelwert")}};
    }

    // A fresh database with the persons' table as the delivered lists read it.
    void personListTable(const QString& file) {
        test::closeHandles();
        db = test::openFreshDatabase(file);
        test::makeTable(db, QStringLiteral("PERSONEN"),
                        {{"SUCHCODE", dao::dbText, 50},
                         {"NAME", dao::dbText, 50},
                         {"VORNAME", dao::dbText, 50},
                         {"WOHNORT", dao::dbText, 50}});
    }
    // The same with 30 persons: a list with its progress window.
    void thirtyPersons(const QString& file) {
        personListTable(file);
        for (int n = 0; n < 30; ++n)
            db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES ('P%1', 'N%1', 'V%1', 'O%1')").arg(n));
    }

    dao::DatabasePtr db;
    QStringList requests;
    QString functions = QStringLiteral("ListeTest");
    QString listSql = QStringLiteral("LOOP:3");
    std::function<void(const QString&, qint16)> onRequest;
};

// The delivered Excel person list filled from the test's persons, loaded back through the office
// as it was stored; 0 when it was not made.
qint64 filledExcelPersonList(const QList<TemplateVariable>& vars) {
    const QString xls = target(QStringLiteral("Personenliste.xls"));
    if (!comDokumentProcessExcelTemplate(
            QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Berichte/Personenliste.xlt"), xls,
            vars, false, QString()))
        return 0;
    return office::Office::instance()
        .call(QStringLiteral("load"), {{QStringLiteral("url"), QUrl::fromLocalFile(xls).toString()}})
        .toInteger();
}

// The runtime folder the office was started with (its profile lies in it).
QString runtimeFolderOf(qint64 pid) {
    const QList<QByteArray> args =
        test::readFileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    for (const QByteArray& arg : args)
        if (arg.startsWith("-env:UserInstallation="))
            return QFileInfo(QUrl(QString::fromLocal8Bit(arg.mid(22))).toLocalFile()).path();
    return QString();
}

// Kills the office at once and waits until it is gone (or a zombie of ours).
void killOffice(qint64 pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    for (int i = 0; i < 100 && !test::readFileBytes(status).contains("State:\tZ") && QFile::exists(status);
         ++i)
        QThread::msleep(50);
}

// A socket bound at path; listening with a queue of one when listen is set.
int boundSocket(const QString& path, bool listen) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << path.toStdString();
    if (listen) EXPECT_EQ(::listen(fd, 0), 0);
    return fd;
}

void makeOld(const QString& path) {
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString() << ": " << std::strerror(errno);
}

// The sweep of pipes left by killed offices takes only old sockets of ours that refuse a
// connection; it neither waits on a socket whose queue is full nor takes one an office has bound
// and not yet listens on.
TEST(OfficePipes, OnlyOldSocketsThatRefuseAConnectionAreRemoved) {
    QTemporaryDir folder(QStringLiteral("/tmp/kp-XXXXXX"));
    const QString prefix = folder.filePath(QStringLiteral("OSL_PIPE_%1_").arg(::getuid()));
    std::vector<int> open;
    const QString abandoned = prefix + QStringLiteral("kivra-weg");
    ::close(boundSocket(abandoned, false));
    makeOld(abandoned);
    const QString single = prefix + QStringLiteral("SingleOfficeIPC_weg");
    ::close(boundSocket(single, true));
    makeOld(single);
    const QString starting = prefix + QStringLiteral("kivra-startet");
    open.push_back(boundSocket(starting, false));
    const QString listening = prefix + QStringLiteral("kivra-hoert");
    open.push_back(boundSocket(listening, true));
    makeOld(listening);
    // A listener that accepts nothing: its queue fills, and a blocking connect would wait for ever.
    const QString full = prefix + QStringLiteral("kivra-voll");
    open.push_back(boundSocket(full, true));
    makeOld(full);
    for (int i = 0; i < 8; ++i) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, QFile::encodeName(full).constData(), QFile::encodeName(full).size());
        ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        open.push_back(client);
    }
    // Not ours by name, no socket, or a link to an abandoned socket.
    const QString foreign = folder.filePath(QStringLiteral("OSL_PIPE_%1_andere").arg(::getuid()));
    ::close(boundSocket(foreign, false));
    makeOld(foreign);
    const QString file = prefix + QStringLiteral("kivra-datei");
    test::writeFileBytes(file, "x");
    makeOld(file);
    const QString orphan = folder.filePath(QStringLiteral("verwaist"));
    ::close(boundSocket(orphan, false));
    makeOld(orphan);
    const QString link = prefix + QStringLiteral("kivra-verweis");
    ASSERT_TRUE(QFile::link(orphan, link));
    makeOld(link);

    // Returns at all: a blocking connect to the full listener would wait for ever.
    office::removeAbandonedPipes(folder.path());
    QStringList left = QDir(folder.path()).entryList(QDir::System | QDir::Hidden | QDir::Files);
    left.sort();
    QStringList expected;
    for (const QString& path : {starting, listening, full, foreign, file, orphan, link})
        expected << QFileInfo(path).fileName();
    expected.sort();
    EXPECT_EQ(left, expected);
    for (const int fd : open)
        ::close(fd);
}

TEST(OfficeConventions, BookmarkLookupValueTextAndFillingMode) {
    const QList<TemplateVariable> vars{{QStringLiteral("KEY"), QStringLiteral("7")},
                                       {QStringLiteral("NAME"), QStringLiteral("a")},
                                       {QStringLiteral("name"), QStringLiteral("b")},
                                       {QStringLiteral("X_1"), QStringLiteral("c")},
                                       {QStringLiteral("NAME_12"), QStringLiteral("d")}};
    const std::pair<const char*, qsizetype> cases[] = {
        {"NAME", 1},    {"NAME_1", 1},  {"NAME_9", 1}, {"name_2", 2}, {"Name", 1}, {"nAmE_3", 1},
        {"NAME_12", 4}, {"NAME_0", -1}, {"X_1", -1},   {"KEY", 0},    {"key", 0},  {"Fehlt", -1}};
    for (const auto& [bookmark, row] : cases)
        EXPECT_EQ(findBookmarkVariable(vars, QString::fromLatin1(bookmark)), row) << bookmark;
    EXPECT_EQ(findBookmarkVariable({{QString(), QStringLiteral("x")}}, QString()), -1);

    EXPECT_EQ(officeValueText(QString()), QStringLiteral(" "));
    EXPECT_EQ(officeValueText(QStringLiteral("  ")), QStringLiteral(" "));
    EXPECT_EQ(officeValueText(QStringLiteral("a\r\nb\r\n")), QStringLiteral("a\rb\r"));

    const auto mode = [](QStringList names) {
        const FillingMode m = fillingModeOf(names);
        return QStringLiteral("%1%2").arg(m.bookmarks).arg(m.placeholders);
    };
    EXPECT_EQ(mode({QStringLiteral("KeineTextmarken"), QStringLiteral("Platzhalter")}), QStringLiteral("01"));
    EXPECT_EQ(mode({QStringLiteral("Platzhalter")}), QStringLiteral("11"));
    EXPECT_EQ(mode({}), QStringLiteral("01"));
    EXPECT_EQ(mode({QStringLiteral("NAME")}), QStringLiteral("10"));

    const QList<TemplateVariable> filtered{{QStringLiteral("filterClause"), QStringLiteral("NAME='X'")}};
    EXPECT_EQ(listStatementWithFilter(QStringLiteral("SELECT * FROM P ORDER BY NAME"), filtered).simplified(),
              QStringLiteral("SELECT * FROM P WHERE NAME='X' ORDER BY NAME"));
    EXPECT_EQ(listStatementWithFilter(QStringLiteral("SELECT * FROM P WHERE A=1"), filtered).simplified(),
              QStringLiteral("SELECT * FROM P WHERE NAME='X' AND ( A=1)"));
    EXPECT_EQ(listStatementWithFilter(QStringLiteral("SELECT * FROM P WHERE A=1"), {}).simplified(),
              QStringLiteral("SELECT * FROM P WHERE A=1"));
    EXPECT_EQ(withRunningNumber(QStringLiteral("<LfdNr>.<Pos>.<pos>.<POS>"), 3),
              QStringLiteral("3.3.3.<POS>"));

    const std::pair<const char*, double> versions[] = {
        {"2.4.1", 2.4}, {"11.0", 11}, {"7.4", 7.4}, {"1.1.5", 1.1}, {"abc", 0}, {"", 0}, {"8", 8}};
    for (const auto& [text, number] : versions)
        EXPECT_DOUBLE_EQ(officeVersionNumber(QString::fromLatin1(text)), number) << text;
}

TEST(OfficeConventions, SixthUnexpectedErrorEndsTheFilling) {
    LogCapture logs;
    ScriptedAnswerer answers;
    for (int i = 0; i < 6; ++i)
        answers.answer(ansOK);
    OfficeFillRun run(QStringLiteral("comDokumentProcessWriterTemplate"), {1001});
    EXPECT_FALSE(run.step([] { throw office::OfficeError(1001, QStringLiteral("Zelle fehlt")); }));
    EXPECT_EQ(run.errors(), 0);
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("Err.Number = 1001: 'Zelle fehlt'")));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(run.step([] { throw office::OfficeError(440, QStringLiteral("kaputt")); }));
    EXPECT_THROW(run.step([] { throw office::OfficeError(440, QStringLiteral("kaputt")); }),
                 OfficeFillAborted);
    EXPECT_EQ(run.errors(), 6);
    ASSERT_EQ(answers.seen().size(), 6);
    EXPECT_EQ(answers.seen()[0].text,
              QStringLiteral(
                  "Unerwarteter Laufzeitfehler Nr. 440 in comDokumentProcessWriterTemplate() - \"kaputt\""));
}

TEST(OfficeConventions, TargetIsReplacedOnlyByAWholeFile) {
    const QString path = target(QStringLiteral("alt.odt"));
    test::writeFileBytes(path, "alt");
    {
        OfficeTarget t(path);
        const QString temporary = QUrl(t.temporaryUrl()).toLocalFile();
        test::writeFileBytes(temporary, QByteArray());
        RuntimeError error;
        EXPECT_FALSE(t.commit(&error));
        EXPECT_NE(error.number, 0);
    }
    EXPECT_EQ(test::readFileBytes(path), QByteArray("alt"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("alt.odt")});
    {
        OfficeTarget t(path);
        test::writeFileBytes(QUrl(t.temporaryUrl()).toLocalFile(), "neu");
        EXPECT_TRUE(t.commit(nullptr));
    }
    EXPECT_EQ(test::readFileBytes(path), QByteArray("neu"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("alt.odt")});
    // What the office stored is taken only as the user's own plain file: a link put in its place
    // (to a diary outside the folder) brings nothing into the document and leaves it as it was.
    const QString diary = QFileInfo(test::dataFolder()).absolutePath() + QStringLiteral("/tagebuch.txt");
    test::writeFileBytes(diary, "Tagebuch");
    {
        OfficeTarget t(path);
        const QString temporary = QUrl(t.temporaryUrl()).toLocalFile();
        ASSERT_TRUE(QFile::link(diary, temporary));
        RuntimeError error;
        EXPECT_FALSE(t.commit(&error));
        QFile::remove(temporary);
    }
    EXPECT_EQ(test::readFileBytes(path), QByteArray("neu"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(test::readFileBytes(diary), QByteArray("Tagebuch"));
}

// The copy of what the office stored and its sync wait on the disk beside the window: the window
// takes its turns while they run (a posted event is handled before they begin), and the document
// counts as stored only once it is in its place.
TEST(OfficeConventions, TheStoredDocumentIsCopiedAndSyncedBesideTheWindow) {
    const QString path = target(QStringLiteral("liste.doc"));
    test::writeFileBytes(path, "alt");
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<bool> besideWindow{false}, turnTaken{false}, oldTargetThen{false};
    setWorkerStartWatch([&](const WorkerStop&) {
        besideWindow = std::this_thread::get_id() != window;
        oldTargetThen = test::readFileBytes(path) == QByteArray("alt");
        QMetaObject::invokeMethod(
            qApp, [&] { turnTaken = true; }, Qt::QueuedConnection);
        // Bounded only as a guard: the window's turn comes while the work waits here.
        for (int i = 0; i < 60000 && !turnTaken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    bool committed = false;
    {
        OfficeTarget t(path);
        test::writeFileBytes(QUrl(t.temporaryUrl()).toLocalFile(), "neue Liste");
        committed = t.commit(nullptr);
    }
    setWorkerStartWatch({});
    EXPECT_TRUE(committed);
    EXPECT_TRUE(besideWindow);
    EXPECT_TRUE(turnTaken);
    EXPECT_TRUE(oldTargetThen);
    EXPECT_EQ(test::readFileBytes(path), QByteArray("neue Liste"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList({QStringLiteral(".liste.doc*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

TEST_F(OfficeTemplates, DetectionRecordsBothAndDispatchFollowsBenutzeWord) {
    LogCapture logs;
    {
        setProperty(QStringLiteral("OfficeNoCheck"), QStringLiteral("Ja"));
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        EXPECT_FALSE(comDokumentProcessTemplate(data(QStringLiteral("writer.ott")),
                                                target(QStringLiteral("a.odt")), variables(), false,
                                                QString()));
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Es ist offensichtlich weder OpenOffice/Staroffice Writer noch "
                                             "Microsoft Word installiert!")});
        EXPECT_FALSE(officeWriterAvailable());
        EXPECT_FALSE(officeWordAvailable());
    }
    resetOfficeDetection();
    setProperty(QStringLiteral("OfficeNoCheck"), QStringLiteral("Nein"));
    EXPECT_TRUE(checkOfficeInstalled());
    EXPECT_TRUE(officeWriterAvailable());
    EXPECT_TRUE(officeWordAvailable());
    EXPECT_TRUE(getPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), false));
    EXPECT_TRUE(getPropertyBool(QStringLiteral("MSOfficeIsInstalled"), false));
    // The log names the office that fills Word's templates here; Word itself is not there.
    EXPECT_EQ(logs.generalContaining(QStringLiteral("ist installiert")),
              QStringList{QStringLiteral("OpenOffice/Staroffice Writer ist installiert")});
    EXPECT_EQ(logs.generalContaining(QStringLiteral("Word-Vorlagen")),
              QStringList{QStringLiteral("Word-Vorlagen füllt LibreOffice (Version %1); Microsoft Word wird "
                                         "nicht verwendet")
                              .arg(OOoVersion())});
    EXPECT_GE(officeVersionNumber(OOoVersion()), 7);
    EXPECT_EQ(wordApplicationVersion(), QStringLiteral("8.0"));

    // Recorded: the next run probes nothing and logs nothing.
    resetOfficeDetection();
    logs.clear();
    EXPECT_TRUE(checkOfficeInstalled());
    EXPECT_TRUE(logs.generalContaining(QStringLiteral("installiert")).isEmpty());

    setProperty(QStringLiteral("BenutzeWord"), QStringLiteral("Ja"));
    const QString doc = target(QStringLiteral("brief.odt"));
    EXPECT_TRUE(
        comDokumentProcessTemplate(data(QStringLiteral("macro.ott")), doc, variables(), false, QString()));
    EXPECT_EQ(logs.generalContaining(QStringLiteral("wird mit LibreOffice im Word-Format")).size(), 1);
    EXPECT_EQ(head(doc, 8), kOle2) << "Word writes Word 97 whatever the ending";
}

TEST_F(OfficeTemplates, WriterFillsListsFunctionsBookmarksAndPlaceholders) {
    const QString out = target(QStringLiteral("brief.odt"));
    test::writeFileBytes(out, "alter Brief");
    ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(), false,
                                                 QString()));
    EXPECT_EQ(head(out, 2), QByteArray("PK"));
    const QStringList lines = odfLines(out);
    const QString text = lines.join(QLatin1Char('\n'));
    // Variable bookmarks: suffixes, capitals, row 0, missing, blank, line breaks.
    EXPECT_TRUE(lines.contains(QStringLiteral("Name: Muster"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Wieder: Muster"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Klein: Erika Gross:  "))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Fehlt:   Zwei Ziffern:  "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeilen: eins\nzwei Leer:   Schluessel: Wert aus Zeile 0")))
        << text.toStdString();
    // Placeholders: Writer's search ignores case; unknown names and "<>" stay.
    EXPECT_TRUE(text.contains(QStringLiteral("Ort: klein und klein, Ungleich <>, Fremd <Fremd>")))
        << text.toStdString();
    // The SQL list: statement gone, one row per record in order, pieces unchanged.
    EXPECT_FALSE(text.contains(QStringLiteral("SELECT"))) << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("Name\nVorname\nFix\n=1+1\n@x\nbleibt\nMeier\nHans\nbleibt\nSchulz\nAnna\nbleibt\n")))
        << text.toStdString();
    // The loop function: every cell ends in a blank; the blank second row adds nothing.
    EXPECT_TRUE(text.contains(QStringLiteral("Funktion\nA1 \nB1 \n<c> \nA3 \nB3 \n<c> \nEnde")))
        << text.toStdString();
    EXPECT_EQ(requests.mid(0, 2),
              (QStringList{QStringLiteral("GetFunctions"), QStringLiteral("ListeTest:GetSQL")}));

    // An SQL-driven function numbers its rows; targets ending in .doc and .pdf get their formats.
    listSql = QStringLiteral("SELECT NAME FROM PERSONEN WHERE NAME <> '=1+1' ORDER BY NAME");
    const QString doc = target(QStringLiteral("brief.DOC"));
    ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), doc, variables(), false,
                                                 QString()));
    EXPECT_EQ(head(doc, 8), kOle2);
    EXPECT_TRUE(wordLines(doc)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("Funktion\nMeier \n1 \n<c> \nSchulz \n2 \n<c> \nEnde")))
        << wordLines(doc).join(QLatin1Char(10)).toStdString();
    const QString pdf = target(QStringLiteral("brief.pdf"));
    ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), pdf, variables(), false,
                                                 QString()));
    EXPECT_EQ(head(pdf, 4), QByteArray("%PDF"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
              QStringList());
}

// A list's rows take the cells of the table's last row and the formats of its paragraphs (a
// list's item), also under a heading that spans all of an SQL list's columns or two of a list
// function's three, and none of their texts is told as one without a cell.
TEST_F(OfficeTemplates, ListRowsTakeTheCellsAndFormatsOfTheTablesLastRow) {
    for (const char* ending : {"odt", "doc"}) {
        SCOPED_TRACE(ending);
        LogCapture logs;
        const QString out = target(QStringLiteral("liste.") + QLatin1String(ending));
        ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("listtables.ott")), out, variables(),
                                                     false, QString()));
        const QString text = (QLatin1String(ending) == QLatin1String("odt") ? odfLines(out) : wordLines(out))
                                 .join(QLatin1Char('\n'));
        EXPECT_TRUE(
            text.contains(QStringLiteral("Personen\nName\nVorname\nFix\n=1+1\n@"
                                         "x\nbleibt\nMeier\nHans\nbleibt\nSchulz\nAnna\nbleibt\nFunktion\n"
                                         "Kopf\nrechts\nA1 \nB1 \n<c> \nA3 \nB3 \n<c> \nEnde")))
            << text.toStdString();
        EXPECT_FALSE(logs.trace().join(QLatin1Char(10)).contains(QStringLiteral("Err.Number = 1001")));
        if (QLatin1String(ending) == QLatin1String("odt")) {
            QTemporaryDir unpacked;
            zip::UnpackOptions options;
            zip::unpack(out, unpacked.path(), options);
            const QString content =
                QString::fromUtf8(test::readFileBytes(unpacked.filePath(QStringLiteral("content.xml"))));
            EXPECT_EQ(content.count(QStringLiteral("<text:list-item>")), 3) << content.toStdString();
        }
    }
}

// A template every account may change decides what the filling writes only once the user trusts
// them: without it the office gets nothing and the old target stays; with it the office fills a
// private copy of what was judged, as it fills the template itself.
TEST_F(OfficeTemplates, ATemplateOthersMayChangeIsFilledOnlyOnceTheUserTrustsThem) {
    const QString templ = target(QStringLiteral("offen.ott"));
    ASSERT_TRUE(QFile::copy(data(QStringLiteral("writer.ott")), templ));
    ASSERT_EQ(::chmod(QFile::encodeName(templ).constData(), 0666), 0);
    const QString out = target(QStringLiteral("offen.odt"));
    test::writeFileBytes(out, "alter Brief");
    {
        ScriptedAnswerer answers;
        answers.answer(ansNo).answer(ansOK);
        EXPECT_FALSE(comDokumentProcessWriterTemplate(templ, out, variables(), false, QString()));
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.texts().value(0).startsWith(
            QStringLiteral("Die Datei '") + templ +
            QStringLiteral("' darf außer Ihnen auch ändern: alle Konten.")));
        EXPECT_EQ(answers.texts().value(1),
                  QStringLiteral("Die Datei '") + templ +
                      QStringLiteral("' wird nicht benutzt: Außer Ihnen darf sie auch "
                                     "ändern: alle Konten. Ihnen haben Sie bei dieser "
                                     "Datei nicht vertraut. Das Programm fragt beim "
                                     "nächsten Start wieder."));
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
    }
    // Trusted (a no holds for the run: another template), it is filled.
    const QString trusted = target(QStringLiteral("vertraut.ott"));
    ASSERT_TRUE(QFile::copy(data(QStringLiteral("writer.ott")), trusted));
    ASSERT_EQ(::chmod(QFile::encodeName(trusted).constData(), 0666), 0);
    ScriptedAnswerer answers;
    answers.answer(ansYes);
    ASSERT_TRUE(comDokumentProcessWriterTemplate(trusted, out, variables(), false, QString()));
    EXPECT_TRUE(odfLines(out).contains(QStringLiteral("Name: Muster")));
}

TEST_F(OfficeTemplates, FailuresKeepTheOldTarget) {
    const QString out = target(QStringLiteral("brief.odt"));
    test::writeFileBytes(out, "alter Brief");
    {
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        EXPECT_FALSE(comDokumentProcessWriterTemplate(data(QStringLiteral("fehlt.ott")), out, variables(),
                                                      false, QString()));
        EXPECT_EQ(
            answers.texts(),
            QStringList{
                QStringLiteral("Fehler beim Öffnen der OpenOffice/Staroffice Writer Dokumentvorlage '") +
                data(QStringLiteral("fehlt.ott")) +
                QStringLiteral(
                    "'!\r\n\r\nHaben Sie die richtige OpenOffice/Staroffice Version installiert?")});
        EXPECT_FALSE(getPropertyBool(QStringLiteral("OpenOfficeIsInstalled"), true));
    }
    {
        // A statement the database refuses is one unexpected error: nothing is stored.
        ScriptedAnswerer answers;
        answers.answer(ansOK).answer(ansOK);
        listSql = QStringLiteral("SELECT * FROM NICHTDA");
        EXPECT_FALSE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(),
                                                      false, QString()));
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_TRUE(answers.seen()[0].text.startsWith(QStringLiteral(
            "Unerwarteter Laufzeitfehler Nr. 3078 in comDokumentProcessWriterTemplate() - \"")))
            << answers.seen()[0].text.toStdString();
        EXPECT_EQ(answers.seen()[1].text,
                  QStringLiteral("Fehler beim Bearbeiten des OpenOffice/Staroffice Writer Dokumentes! Die "
                                 "Datei kann nicht erstellt werden!"));
    }
    const QString nowhereFolder = target(QStringLiteral("ordner.xls"));
    {
        // A folder where the file must go: the store fails and says so.
        ScriptedAnswerer answers;
        answers.answer(ansOK).answer(ansOK);
        const QString nowhere = target(QStringLiteral("ordner.xls"));
        QDir().mkpath(nowhere);
        EXPECT_FALSE(comDokumentProcessExcelTemplate(data(QStringLiteral("excel.xlt")), nowhere, variables(),
                                                     false, QString()));
        ASSERT_EQ(answers.seen().size(), 2);
        EXPECT_EQ(answers.seen()[1].text,
                  QStringLiteral("Fehler beim Speichern der Microsoft Excel Tabelle '") + nowhere +
                      QStringLiteral("'! Möglicherweise ist die Datei bereits geöffnet oder der "
                                     "Dateiname ist ungültig."));
    }
    EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("brief.odt"), QStringLiteral("kivra.mdb")}));
    EXPECT_TRUE(QDir(nowhereFolder).isEmpty());
}

TEST_F(OfficeTemplates, FilesThatAreNoTemplateOfTheirKindAreRefusedAndTheOldTargetStays) {
    QByteArray noise(4096, '\0');
    QRandomGenerator random(52);
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    const QByteArray html("<html><body><p>Hallo &lt;NAME&gt;</p></body></html>");
    enum Filler { Writer, Word, Excel };
    const struct {
        const char* name;
        QByteArray bytes;
        Filler filler;
    } cases[] = {
        {"seite.ott", html, Writer},
        {"notiz.ott", "Hallo <NAME>\n", Writer},
        {"leer.ott", QByteArray(), Writer},
        {"zufall.ott", noise, Writer},
        {"text.dot", "Hallo <NAME>\r\n", Word},
        {"seite.xlt", html, Excel},
        {"leer.xlt", QByteArray(), Excel},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString templ = folder.filePath(QString::fromLatin1(c.name));
        test::writeFileBytes(templ, c.bytes);
        const QString out =
            target(c.filler == Excel ? QStringLiteral("liste.xls") : QStringLiteral("brief.odt"));
        test::writeFileBytes(out, "alt");
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        bool made = true;
        if (c.filler == Writer)
            made = comDokumentProcessWriterTemplate(templ, out, variables(), false, QString());
        else if (c.filler == Word)
            made = comDokumentProcessWordTemplate(templ, out, variables(), false, QString());
        else
            made = comDokumentProcessExcelTemplate(templ, out, variables(), false, QString());
        EXPECT_FALSE(made);
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Die Datei '") + templ +
                              (c.filler == Excel ? QStringLiteral("' ist keine Vorlage für eine Tabelle. Das "
                                                                  "Dokument wurde nicht erstellt.")
                                                 : QStringLiteral("' ist keine Vorlage für ein Textdokument. "
                                                                  "Das Dokument wurde nicht erstellt."))});
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alt"));
        QFile::remove(out);
    }
    // Writer still counts as installed, and no temporary file is left.
    EXPECT_NE(getProperty(QStringLiteral("OpenOfficeIsInstalled"), QString()), QStringLiteral("Nein"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"kivra.mdb"});

    // A real template: the target's ending names the format, whatever the template was.
    const QString odt = target(QStringLiteral("brief.odt"));
    ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("word.dot")), odt, variables(), false,
                                                 QString()));
    EXPECT_EQ(odfMimetype(odt), QStringLiteral("application/vnd.oasis.opendocument.text"));
}

TEST_F(OfficeTemplates, AnOfficeKilledDuringAFillingIsToldOnceAndTheNextFillingStartsANewOne) {
    office::Office& office = office::Office::instance();
    const QString out = target(QStringLiteral("brief.odt"));
    const struct {
        const char* request;
        qint16 row;
    } points[] = {{"GetFunctions", 0}, {"ListeTest", 1}};
    for (const auto& point : points) {
        SCOPED_TRACE(point.request);
        test::writeFileBytes(out, "alter Brief");
        ASSERT_TRUE(office.ensureRunning());
        const qint64 pid = office.officeProcessId();
        const QString runtime = runtimeFolderOf(pid);
        ASSERT_TRUE(QFileInfo(runtime).isDir()) << runtime.toStdString();
        onRequest = [&](const QString& request, qint16 row) {
            if (request == QLatin1String(point.request) && row == point.row) killOffice(pid);
        };
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        EXPECT_FALSE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(),
                                                      false, QString()));
        onRequest = nullptr;
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Das Office-Programm wurde unerwartet beendet. "
                                                              "Das Dokument wurde nicht erstellt.")});
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
        // No office was started in the middle of the failing filling, and the dead one left nothing.
        EXPECT_EQ(office.officeProcessId(), 0);
        EXPECT_FALSE(QFileInfo::exists(runtime));
    }
    EXPECT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(), false,
                                                 QString()));
    EXPECT_EQ(odfMimetype(out), QStringLiteral("application/vnd.oasis.opendocument.text"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("brief.odt"), QStringLiteral("kivra.mdb")}));
}

// The running office process of this program, found as the child it is; 0 while none is there.
qint64 officeChild() {
    const QString parent = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat =
            test::readFileBytes(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || !stat.left(close).endsWith("(soffice.bin")) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // An office killed before and not yet reaped is no office.
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == parent.toLatin1())
            return entry.toLongLong();
    }
    return 0;
}

// Kills the office once it starts, or once what it is storing shows in its store folder.
class OfficeKiller {
public:
    explicit OfficeKiller(std::function<bool()> due) : m_due(std::move(due)) {
        m_thread = std::thread([this] {
            while (!m_done) {
                if (!m_due()) continue;
                if (const qint64 pid = officeChild()) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                    m_killed = true;
                    return;
                }
            }
        });
    }
    ~OfficeKiller() {
        m_done = true;
        m_thread.join();
    }
    bool killed() const { return m_killed; }

private:
    std::function<bool()> m_due;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_killed{false};
    std::thread m_thread;
};

// An office that ended while it started, or while it stored, is told as ended, once: the setting
// that says it is installed stays, and nothing of the office is left beside the old target.
TEST_F(OfficeTemplates, AnOfficeKilledWhileItStartsOrStoresIsToldAsEndedAndLeavesNothing) {
    office::Office& office = office::Office::instance();
    const QString out = target(QStringLiteral("brief.odt"));
    using Filler =
        bool (*)(const QString&, const QString&, const QList<TemplateVariable>&, bool, const QString&);
    const struct {
        const char* name;
        Filler filler;
        const char* templateName;
        const char* setting;
    } fillers[] = {
        {"Writer", comDokumentProcessWriterTemplate, "writer.ott", "OpenOfficeIsInstalled"},
        {"Word", comDokumentProcessWordTemplate, "writer.ott", "MSOfficeIsInstalled"},
        {"Excel", comDokumentProcessExcelTemplate, "excel.xlt", nullptr},
    };
    for (const auto& f : fillers) {
        SCOPED_TRACE(f.name);
        office.stop();
        if (f.setting) setPropertyBool(QString::fromLatin1(f.setting), true);
        test::writeFileBytes(out, "alter Brief");
        ScriptedAnswerer answers;
        answers.answer(ansOK);
        {
            OfficeKiller killer([] { return true; });
            EXPECT_FALSE(
                f.filler(data(QString::fromLatin1(f.templateName)), out, variables(), false, QString()));
            EXPECT_TRUE(killer.killed());
        }
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Das Office-Programm wurde unerwartet beendet. "
                                                              "Das Dokument wurde nicht erstellt.")});
        if (f.setting) EXPECT_TRUE(getPropertyBool(QString::fromLatin1(f.setting), false));
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
    }

    // Killed while it writes the document: its lock and its temporary copies lay in a folder of
    // its own, which went with it.
    db->Execute(QStringLiteral("DELETE FROM PERSONEN"));
    {
        dao::WriteLock rows(db);
        for (int n = 0; n < 300; ++n)
            db->Execute(QStringLiteral("INSERT INTO PERSONEN (NAME, VORNAME) VALUES ('N%1', 'V%1')").arg(n));
        rows.commit();
    }
    ASSERT_TRUE(office.ensureRunning());
    const QString store = office.storeFolder();
    ASSERT_FALSE(store.isEmpty());
    ScriptedAnswerer answers;
    answers.answer(ansOK);
    {
        OfficeKiller killer([&] { return !QDir(store).entryList(QDir::Files | QDir::Hidden).isEmpty(); });
        EXPECT_FALSE(comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(),
                                                      false, QString()));
        EXPECT_TRUE(killer.killed());
    }
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Das Office-Programm wurde unerwartet beendet. "
                                                          "Das Dokument wurde nicht erstellt.")});
    EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("brief.odt"), QStringLiteral("kivra.mdb")}));
    EXPECT_FALSE(QFileInfo::exists(store));
}

// The children of this program that still run (the office, its helper), by name.
QStringList runningChildren() {
    QStringList children;
    const QByteArray parent = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray stat =
            test::readFileBytes(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == parent)
            children.append(QString::fromLocal8Bit(stat.left(close + 1)));
    }
    return children;
}

// Every place that starts the office (the three fillers, the detection before a document is made
// from a template) starts it with the window's turns running, and a stop during the start ends it
// there: no box, the old target stays, and neither the office, its helper nor its runtime folder
// is left. A termination request stops the office from the start's own turn before it stops the
// command. The next need starts the office anew, again with the window's turns.
TEST_F(OfficeTemplates, TheOfficeStartsWithTheWindowsTurnsAndAStopDuringItLeavesNothing) {
    office::Office& office = office::Office::instance();
    const QString out = target(QStringLiteral("brief.odt"));
    const QList<TemplateVariable> rows = variables();
    const auto fill = [&](auto filler, const char* templateName) {
        return [&out, &rows, filler, templateName] {
            return filler(data(QString::fromLatin1(templateName)), out, rows, false, QString());
        };
    };
    enum class Stop { None, Command, Term };
    // The window's turns while the office starts; a stop after the third of them.
    int turns = 0;
    QString runtime;
    Stop stop = Stop::None;
    QTimer watch;
    bool stopped = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!office.isStarting()) return;
        // The office's folder can be read only once its process runs: on a quick machine that
        // may be after the third turn.
        if (runtime.isEmpty()) runtime = runtimeFolderOf(office.officeProcessId());
        if (++turns < 3 || runtime.isEmpty() || stopped) return;
        stopped = true;
        if (stop == Stop::Command) comBusyCancelScope::stopRunningCommand();
        // The termination handler's order: the office first, then every command.
        if (stop == Stop::Term) {
            office.stop();
            comBusyCancelScope::endAll();
        }
    });
    const auto startWatched = [&](const std::function<bool()>& start) {
        office.stop();
        EXPECT_EQ(runningChildren(), QStringList());
        turns = 0;
        stopped = false;
        runtime.clear();
        watch.start(0);
        const bool done = start();
        watch.stop();
        comBusyCancelScope::resumeAll();
        EXPECT_GE(turns, 3) << "the window had no turns while the office started";
        EXPECT_FALSE(runtime.isEmpty());
        return done;
    };
    const struct {
        const char* name;
        std::function<bool()> start;
    } starts[] = {
        {"Writer", fill(comDokumentProcessWriterTemplate, "writer.ott")},
        {"Word", fill(comDokumentProcessWordTemplate, "writer.ott")},
        {"Excel", fill(comDokumentProcessExcelTemplate, "excel.xlt")},
        {"Erkennung",
         [] {
             resetOfficeDetection();
             return checkOfficeInstalled();
         }},
    };
    for (const auto& s : starts) {
        for (const Stop way : {Stop::Command, Stop::Term}) {
            SCOPED_TRACE(std::string(s.name) + (way == Stop::Command ? " Abbrechen" : " Beenden"));
            for (const char* setting : {"OpenOfficeIsInstalled", "MSOfficeIsInstalled"})
                setPropertyBool(QString::fromLatin1(setting), false);
            test::writeFileBytes(out, "alter Brief");
            stop = way;
            ScriptedAnswerer answers;
            EXPECT_FALSE(startWatched(s.start));
            EXPECT_EQ(answers.texts(), QStringList());
            EXPECT_EQ(test::readFileBytes(out), QByteArray("alter Brief"));
            EXPECT_EQ(runningChildren(), QStringList());
            EXPECT_EQ(office.officeProcessId(), 0);
            EXPECT_FALSE(QFileInfo::exists(runtime)) << runtime.toStdString();
        }
    }
    stop = Stop::None;
    EXPECT_TRUE(startWatched(fill(comDokumentProcessWriterTemplate, "writer.ott")));
    EXPECT_EQ(odfMimetype(out), QStringLiteral("application/vnd.oasis.opendocument.text"));
}

// A filling under a command's busy scope, its rows handed to the office one by one: Escape after
// the wait stops it between two rows, the old target stays, no box comes, and a key meant for a
// window meanwhile never reaches it.
TEST_F(OfficeTemplates, EscapeStopsAFillingBetweenItsRowsAndOtherInputWaits) {
    {
        dao::WriteLock rows(db);
        for (int n = 0; n < 20000; ++n)
            db->Execute(QStringLiteral("INSERT INTO PERSONEN (NAME, VORNAME) VALUES ('N%1', 'V%1')").arg(n));
        rows.commit();
    }
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    const QString out = target(QStringLiteral("liste.odt"));
    test::writeFileBytes(out, "alte Liste");
    QLineEdit edit;
    edit.show();
    bool pressed = false;
    quint64 pressedAt = 0;
    // Placed by the filling's turns between its rows, not by the clock: a key before the second,
    // within the wait, and Escape before the tenth, past it; that turn takes each.
    SteppedTickSource ticks(1000);
    int turns = 0;
    fillTurnWatch() = [&] {
        if (pressed) return;
        if (++turns == 2)
            QCoreApplication::postEvent(&edit,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        if (turns < 10) return;
        ticks.advance(comBusyCancelScope::escapeAfterMs + 1);
        pressed = true;
        pressedAt = comBusyCancelScope::turnsTaken();
        QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    ScriptedAnswerer answers;
    bool made = true;
    bool canceled = false;
    {
        comBusyCancelScope running;
        made = comDokumentProcessWriterTemplate(data(QStringLiteral("writer.ott")), out, variables(), false,
                                                QString());
        canceled = running.canceled();
    }
    fillTurnWatch() = nullptr;
    ASSERT_TRUE(pressed) << "the filling ended before it could be stopped";
    // The filling stopped at its next step after the turn that took the Escape.
    EXPECT_LE(comBusyCancelScope::turnsTaken() - pressedAt, 1u);
    EXPECT_FALSE(made);
    EXPECT_TRUE(canceled);
    EXPECT_TRUE(answers.texts().isEmpty());
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
    EXPECT_EQ(QDir(test::dataFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("kivra.mdb"), QStringLiteral("liste.odt")}));
}

// A list of more than ten rows shows its progress window, whose update takes a turn of its own:
// an Escape meant for another window, taken there as the last rows went out, stops the filling
// before it is stored, also when nothing after the list gives the command another turn (the
// delivered person list for Word, a table without placeholders to fill). The stop was dropped
// there, and the filling stored as made.
TEST_F(OfficeTemplates, AStopTakenInTheListWindowsLastUpdateEndsTheFillingBeforeItIsStored) {
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString folder = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/");
    const struct {
        const char* name;
        std::function<bool(const QString& out)> fill;
        const char* ending;
    } cases[] = {
        {"Word, the delivered person list",
         [&](const QString& out) {
             return comDokumentProcessWordTemplate(folder + QStringLiteral("Berichte/Personenliste.dot"), out,
                                                   vars, false, QString());
         },
         "doc"},
        {"Writer, the delivered person list",
         [&](const QString& out) {
             return comDokumentProcessWriterTemplate(folder + QStringLiteral("Berichte/Personenliste.dot"),
                                                     out, vars, false, QString());
         },
         "doc"},
        {"Excel, no placeholders",
         [](const QString& out) {
             return comDokumentProcessExcelTemplate(data(QStringLiteral("excel.xlt")), out, {}, false,
                                                    QString());
         },
         "xls"},
    };
    thirtyPersons(QStringLiteral("liste.mdb"));
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    QDialog behind;
    behind.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = target(QStringLiteral("liste.") + QLatin1String(c.ending));
        test::writeFileBytes(out, "alte Liste");
        SteppedTickSource clock(1000);
        bool pressed = false;
        // The bar reaches its end with the list's last update: the Escape comes in that update's
        // turn, past the wait.
        hooks().progressStarted = [&](QWidget* form, const QString&) {
            auto* bar = form->findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            QObject::connect(bar, &QProgressBar::valueChanged, form, [&, bar](int value) {
                if (pressed || value <= 0 || value != bar->maximum()) return;
                pressed = true;
                clock.advance(comBusyCancelScope::escapeAfterMs + 1000);
                QCoreApplication::postEvent(&behind,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            });
        };
        ScriptedAnswerer answers;
        bool made = true;
        bool canceled = false;
        {
            comBusyCancelScope running;
            made = c.fill(out);
            canceled = running.canceled();
        }
        hooks().progressStarted = nullptr;
        ASSERT_TRUE(pressed) << "the list showed no progress window";
        EXPECT_TRUE(canceled);
        EXPECT_FALSE(made);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
    }
}

// Writer's list places its rows at the store, the longest wait of a long list: a stop there ends
// the command at once (the office goes and the next filling starts one anew), leaves the old file
// and nothing of the list's document on its way.
TEST_F(OfficeTemplates, AStopWhileAListIsStoredEndsItAtOnceAndTheNextListIsWhole) {
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString dot =
        QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Berichte/Personenliste.dot");
    thirtyPersons(QStringLiteral("gespeichert.mdb"));
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    const QString runtime = QFileInfo(office::Office::instance().storeFolder()).path();
    const QString out = target(QStringLiteral("liste.doc"));
    test::writeFileBytes(out, "alte Liste");
    test::writeFileBytes(kHold, "halt");
    QDialog behind;
    behind.show();
    SteppedTickSource clock(1000);
    // The Escape comes once the office holds inside the store, in one of the wait's turns.
    QTimer watch;
    bool pressed = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (pressed || !QFileInfo::exists(kHold + QStringLiteral(".erreicht"))) return;
        pressed = true;
        clock.advance(comBusyCancelScope::escapeAfterMs + 1000);
        QCoreApplication::postEvent(&behind, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    watch.start(20);
    ScriptedAnswerer answers;
    bool made = true;
    bool canceled = false;
    {
        comBusyCancelScope running;
        made = comDokumentProcessWriterTemplate(dot, out, vars, false, QString());
        canceled = running.canceled();
    }
    watch.stop();
    QFile::remove(kHold);
    QFile::remove(kHold + QStringLiteral(".erreicht"));
    ASSERT_TRUE(pressed) << "the store never held";
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(made);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
    EXPECT_FALSE(office::Office::instance().isRunning());
    EXPECT_FALSE(QFileInfo::exists(runtime));

    ASSERT_TRUE(comDokumentProcessWriterTemplate(dot, out, vars, false, QString()));
    const QStringList lines = wordLines(out);
    const qsizetype head = lines.indexOf(QStringLiteral("Wohnort"));
    ASSERT_GE(head, 0);
    EXPECT_EQ(lines.mid(head + 1, 4), (QStringList{QStringLiteral("P0"), QStringLiteral("V0"),
                                                   QStringLiteral("N0"), QStringLiteral("O0")}));
    EXPECT_EQ(lines.mid(head + 1).filter(QRegularExpression(QStringLiteral("^P\\d+$"))).size(), 30);
}

// The progress window of a list stays open through the store, which takes as long as the rows or
// longer: it says the document is being stored, its bar runs without an end, and its "Abbrechen"
// ends the store at once, as an Escape does.
TEST_F(OfficeTemplates, AListsProgressWindowStaysThroughItsStoreAndItsAbbrechenEndsIt) {
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString dot =
        QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Berichte/Personenliste.dot");
    thirtyPersons(QStringLiteral("gespeichert.mdb"));
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    const QString out = target(QStringLiteral("liste.doc"));
    test::writeFileBytes(out, "alte Liste");
    test::writeFileBytes(kHold, "halt");
    // Once the office holds inside the store: what the window shows, then its "Abbrechen".
    QTimer watch;
    bool looked = false;
    QString line;
    int barMaximum = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (looked || !QFileInfo::exists(kHold + QStringLiteral(".erreicht"))) return;
        looked = true;
        comProgressIndicatorForm* window = comProgressIndicatorWindow();
        if (!window) return;
        line = window->labLine[0]->text();
        barMaximum = window->progressBar->maximum();
        window->cmdCancel->click();
    });
    watch.start(20);
    ScriptedAnswerer answers;
    answers.answer(6); // "Die Bearbeitung wirklich abbrechen?" Ja
    bool made = true;
    bool canceled = false;
    {
        comBusyCancelScope running;
        made = comDokumentProcessWriterTemplate(dot, out, vars, false, QString());
        canceled = running.canceled();
    }
    watch.stop();
    QFile::remove(kHold);
    QFile::remove(kHold + QStringLiteral(".erreicht"));
    ASSERT_TRUE(looked) << "the store never held";
    EXPECT_EQ(line, QStringLiteral("Speichere Dokument..."));
    EXPECT_EQ(barMaximum, 0);
    EXPECT_TRUE(canceled);
    EXPECT_FALSE(made);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Die Bearbeitung wirklich abbrechen?")});
    EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
    EXPECT_FALSE(office::Office::instance().isRunning());
    EXPECT_EQ(comProgressIndicatorWindow(), nullptr);
}

TEST_F(OfficeTemplates, WordFillsThroughItsSelectionAndLeavesNoBookmark) {
    const QString out = target(QStringLiteral("brief.odt"));
    ASSERT_TRUE(
        comDokumentProcessWordTemplate(data(QStringLiteral("word.dot")), out, variables(), false, QString()));
    EXPECT_EQ(head(out, 8), kOle2);
    const QStringList lines = wordLines(out);
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Name: Muster"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Wieder: Muster"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Klein: Erika Gross: "))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Fehlt:  Zwei Ziffern: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeilen: eins\nzwei Leer:  Schluessel: Wert aus Zeile 0")))
        << text.toStdString();
    // Word's placeholder pass ignores case too, and runs before the lists: a field placeholder
    // named like a variable is filled from the variable. The list's cells end in a blank.
    EXPECT_TRUE(text.contains(QStringLiteral("Ort: klein und klein, Ungleich <>, Fremd <Fremd>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name\nVorname\nFix\nMuster \nErika \nbleibt \nMuster \nErika "
                                             "\nbleibt \nMuster \nErika \nbleibt \nFunktion")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Funktion\nA1 \nB1 \n<c> \nA3 \nB3 \n<c> \nEnde")))
        << text.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("bookmark:")).isEmpty()) << text.toStdString();
}

TEST_F(OfficeTemplates, ExcelFillsRowsAndPlaceholdersAndKeepsDataAsText) {
    const QString out = target(QStringLiteral("liste.xlsx"));
    LogCapture logs;
    ASSERT_TRUE(comDokumentProcessExcelTemplate(data(QStringLiteral("excel.xlt")), out, variables(), false,
                                                QString()));
    EXPECT_EQ(head(out, 8), kOle2) << "Excel 97 whatever the ending";
    office::Office& office = office::Office::instance();
    const qint64 doc =
        office.call(QStringLiteral("load"), {{QStringLiteral("url"), QUrl::fromLocalFile(out).toString()}})
            .toInteger();
    const auto cell = [&](int sheet, int row, int col) {
        return officeCall(QStringLiteral("calc_get"), doc,
                          {{QStringLiteral("sheet"), sheet},
                           {QStringLiteral("row"), row},
                           {QStringLiteral("col"), col}})
            .toString();
    };
    QStringList rows;
    for (int r = 0; r < 6; ++r)
        rows.append(
            QStringList{cell(0, r, 0), cell(0, r, 1), cell(0, r, 2), cell(0, r, 3)}.join(QLatin1Char('|')));
    const QString sheet2 = cell(1, 0, 0);
    officeCall(QStringLiteral("close"), doc);
    EXPECT_EQ(rows,
              (QStringList{QStringLiteral("Liste Titelwert|||"), QStringLiteral("=1+1 |@x | |fix Titelwert"),
                           QStringLiteral("Meier |Hans | |fix Titelwert"),
                           QStringLiteral("Schulz |Anna | |fix Titelwert"), QStringLiteral("Ende|||"),
                           QStringLiteral("|||")}));
    EXPECT_EQ(sheet2, QStringLiteral("Titelwert auf Blatt 2, ."));
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("comDokumentProcessExcelTemplate:ENDE")));
}

TEST_F(OfficeTemplates, DeliveredPersonListsAndLetterAreFilled) {
    personListTable(QStringLiteral("geliefert.mdb"));
    for (const auto& [code, name, first, place] : {std::tuple{"MEIERH", "Meier", "Hans", "Bonn"},
                                                   {"SCHULZA", "Schulz", "Anna", "Köln"},
                                                   {"BERGE", "Berg", "Eva", "Ulm"}})
        db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES ('%1', '%2', '%3', '%4')")
                        .arg(code, name, first, place));
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")},
                                       {QStringLiteral("NAME"), QStringLiteral("Meier")},
                                       {QStringLiteral("VORNAME"), QStringLiteral("Hans")},
                                       {QStringLiteral("STRASSE"), QStringLiteral("Hauptstr. 1")},
                                       {QStringLiteral("PLZ"), QStringLiteral("53111")},
                                       {QStringLiteral("WOHNORT"), QStringLiteral("Bonn")}};
    const QString folder = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/");
    resetOfficeDetection();
    setProperty(QStringLiteral("OpenOfficeIsInstalled"), QStringLiteral("Ja"));

    const QString doc = target(QStringLiteral("Personenliste.doc"));
    ASSERT_TRUE(comDokumentProcessTemplate(folder + QStringLiteral("Berichte/Personenliste.dot"), doc, vars,
                                           false, QString()));
    const QString text = wordLines(doc).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("Stand: 14.12.2026, erstellt von Ute Beispiel")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Wohnort\nBERGE\nEva\nBerg\nUlm\nMEIERH\nHans\nMeier\nBonn\nSCHULZA\nAnna\nSchulz\nKöln")))
        << text.toStdString();

    const qint64 book = filledExcelPersonList(vars);
    ASSERT_GT(book, 0);
    QStringList cells;
    for (int r = 0; r < 7; ++r)
        cells.append(
            officeCall(QStringLiteral("calc_get"), book,
                       {{QStringLiteral("sheet"), 0}, {QStringLiteral("row"), r}, {QStringLiteral("col"), 0}})
                .toString());
    officeCall(QStringLiteral("close"), book);
    EXPECT_EQ(cells,
              (QStringList{QStringLiteral("Personenliste vom 14.12.2026"), QStringLiteral("Suchcode"),
                           QStringLiteral("BERGE "), QStringLiteral("MEIERH "), QStringLiteral("SCHULZA "),
                           QString(), QStringLiteral("Erstellt von Ute Beispiel")}));

    const QString pdf = target(QStringLiteral("Brief.pdf"));
    ASSERT_TRUE(
        comDokumentProcessTemplate(folder + QStringLiteral("Briefe/Brief.ott"), pdf, vars, false, QString()));
    EXPECT_EQ(head(pdf, 4), QByteArray("%PDF"));

    // The letter for a person as the person sheet hands it over: a blank row 0, the standard rows
    // and every field of the person, named "PERSONEN" + field. No placeholder may stay.
    QList<TemplateVariable> person{{},
                                   {QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                   {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const char* const fields[][2] = {{"KEY", "5"},
                                     {"SUCHCODE", "MEIERH"},
                                     {"NAME", "Meier"},
                                     {"VORNAME", "Hans"},
                                     {"ZUSATZ", "Dr."},
                                     {"STRASSE", "Hauptstr. 1"},
                                     {"LAND", "DE"},
                                     {"PLZ", "53111"},
                                     {"WOHNORT", "Bonn"},
                                     {"GESCHLECHT", "m"},
                                     {"GEBURTSTAG", "03.05.1920"},
                                     {"BERUF", "Bäcker"},
                                     {"TELEFON", "0228 1"},
                                     {"EMAIL", "h@example.org"},
                                     {"NOTIZ", "Notiz"},
                                     {"MEMO", "Memo"}};
    for (const auto& field : fields)
        person.append(
            {QStringLiteral("PERSONEN") + QString::fromLatin1(field[0]), QString::fromUtf8(field[1])});
    const QString letter = target(QStringLiteral("Brief.odt"));
    ASSERT_TRUE(comDokumentProcessTemplate(folder + QStringLiteral("Briefe/Brief.ott"), letter, person, false,
                                           QString()));
    const QString body = odfLines(letter).join(QLatin1Char('\n'));
    EXPECT_TRUE(body.contains(QStringLiteral("Hans Meier\nHauptstr. 1\n53111 Bonn"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Liebe Familie Meier,"))) << body.toStdString();
    EXPECT_FALSE(body.contains(QRegularExpression(QStringLiteral("<\\w+>")))) << body.toStdString();
}

// A person's own text is what the list shows, also where it looks like one of the template's
// placeholders; the template's own placeholders, above and below the list, are replaced.
TEST_F(OfficeTemplates, AnExcelListShowsAPersonsTextThatLooksLikeAPlaceholderAsStored) {
    personListTable(QStringLiteral("platzhalter.mdb"));
    const QStringList stored[] = {
        {"ABEL", "Abel", "Anna", "<DATUM>"},
        {"BERG", "Berg", "<VORNAME>", "<BEARBEITER> Str. 5"},
        {"CRAMER", "<bearbeiter>", "Carl", "<datum>"},
    };
    for (const QStringList& row : stored)
        db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES (?, ?, ?, ?)"),
                    {Variant(row[0]), Variant(row[1]), Variant(row[2]), Variant(row[3])}, dao::dbFailOnError);
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    resetOfficeDetection();
    const qint64 book = filledExcelPersonList(vars);
    ASSERT_GT(book, 0);
    const auto cell = [&](int row, int col) {
        return officeCall(
                   QStringLiteral("calc_get"), book,
                   {{QStringLiteral("sheet"), 0}, {QStringLiteral("row"), row}, {QStringLiteral("col"), col}})
            .toString();
    };
    EXPECT_EQ(cell(0, 0), QStringLiteral("Personenliste vom 14.12.2026"));
    EXPECT_EQ(cell(6, 0), QStringLiteral("Erstellt von Ute Beispiel"));
    // Stored as search code, name, first name, place; the list shows search code, first name,
    // name and place, each as stored (with the blank every list cell ends in).
    for (int r = 0; r < 3; ++r) {
        const QStringList shown{cell(2 + r, 0), cell(2 + r, 1), cell(2 + r, 2), cell(2 + r, 3)};
        QStringList wanted;
        for (const int column : {0, 2, 1, 3})
            wanted.append(stored[r][column] + QLatin1Char(' '));
        EXPECT_EQ(shown, wanted);
    }
    officeCall(QStringLiteral("close"), book);
}

TEST_F(OfficeTemplates, TemplateMacrosNeverRunAndAKilledOfficeStartsAnew) {
    QFile::remove(kMacroMarker);
    const QString out = target(QStringLiteral("makro.odt"));
    ASSERT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("macro.ott")), out, variables(), false,
                                                 QString()));
    // No bookmark at all: the placeholders are filled.
    EXPECT_TRUE(odfLines(out).contains(QStringLiteral("Hallo Muster,  !")));
    // The template's Basic module and the load events bound to it stay behind: whoever opens
    // the document gets no code with it.
    EXPECT_TRUE(test::readFileBytes(data(QStringLiteral("macro.ott"))).contains("Basic/Standard/Auto.xml"));
    {
        QTemporaryDir unpacked;
        zip::UnpackOptions options;
        zip::unpack(out, unpacked.path(), options);
        EXPECT_FALSE(QFileInfo::exists(unpacked.filePath(QStringLiteral("Basic/Standard/Auto.xml"))));
        EXPECT_FALSE(
            test::readFileBytes(unpacked.filePath(QStringLiteral("content.xml"))).contains("event-listener"));
    }
    // A Calc template calls its own Basic function from a formula on load: the program's load
    // runs nothing, and the control, the same load with "always" in place of the program's
    // "never", runs it, so this check can fail.
    const QString calcOut = target(QStringLiteral("makro.xls"));
    ASSERT_TRUE(comDokumentProcessExcelTemplate(data(QStringLiteral("macro.ots")), calcOut, variables(),
                                                false, QString()));
    EXPECT_FALSE(QFile::exists(kMacroMarker));
    office::Office& office = office::Office::instance();
    const qint64 allowed =
        office
            .call(QStringLiteral("load"), {{QStringLiteral("url"), officeFileUrl(data("macro.ots"))},
                                           {QStringLiteral("kind"), kSpreadsheetTemplate},
                                           {QStringLiteral("testMacroMode"), 4}})
            .toInteger();
    officeCall(QStringLiteral("close"), allowed);
    EXPECT_TRUE(QFile::exists(kMacroMarker));
    QFile::remove(kMacroMarker);

    const qint64 first = office.officeProcessId();
    ASSERT_GT(first, 0);
    // Gone (or a zombie) before the next filling asks.
    killOffice(first);
    QFile::remove(out);
    EXPECT_TRUE(comDokumentProcessWriterTemplate(data(QStringLiteral("macro.ott")), out, variables(), false,
                                                 QString()));
    EXPECT_TRUE(QFile::exists(out));
    const qint64 second = office.officeProcessId();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    office.stop();
    EXPECT_EQ(office.officeProcessId(), 0);
    EXPECT_NE(::kill(static_cast<pid_t>(second), 0), 0) << "the office process is gone";
}

// The delivered person lists over thousands of persons: the rows go to the office as whole
// blocks, each row a copy of the template row (its fixed cells too), in the list's order, the
// numbers as numbers and every text as text. Each list read back as the office stored it.
TEST_F(OfficeTemplates, PersonListsOfThousandsOfRowsAreWholeAndInOrder) {
    constexpr int kRows = 3000;
    personListTable(QStringLiteral("viele.mdb"));
    {
        dao::WriteLock rows(db);
        for (int n = 0; n < kRows; ++n)
            db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES ('P%1', 'N%1', '%2', '=A%1')")
                            .arg(n, 5, 10, QLatin1Char('0'))
                            .arg(n % 2 ? QStringLiteral("12,5") : QStringLiteral("V%1").arg(n)));
        rows.commit();
    }
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString folder = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/");
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());

    const qint64 book = filledExcelPersonList(vars);
    ASSERT_GT(book, 0);
    const auto cell = [&](int row, int col) {
        return officeCall(
                   QStringLiteral("calc_get"), book,
                   {{QStringLiteral("sheet"), 0}, {QStringLiteral("row"), row}, {QStringLiteral("col"), col}})
            .toString();
    };
    QStringList firstRows, lastRows;
    for (const int n : {0, 1, 1024, 2047}) {
        // A number cell reads as the office shows it, in the office's own locale (the user's
        // LANG): "12,5" under German settings, "12.5" under C; the cell holds the number either way.
        firstRows.append(QStringList{cell(2 + n, 0),
                                     cell(2 + n, 1).replace(QLatin1String("12,5"), QLatin1String("12.5")),
                                     cell(2 + n, 2), cell(2 + n, 3)}
                             .join('|'));
    }
    for (int r = kRows + 1; r <= kRows + 4; ++r)
        lastRows.append(cell(r, 0));
    officeCall(QStringLiteral("close"), book);
    EXPECT_EQ(firstRows, (QStringList{QStringLiteral("P00000 |V0 |N00000 |=A00000 "),
                                      QStringLiteral("P00001 |12.5|N00001 |=A00001 "),
                                      QStringLiteral("P01024 |V1024 |N01024 |=A01024 "),
                                      QStringLiteral("P02047 |12.5|N02047 |=A02047 ")}));
    EXPECT_EQ(lastRows, (QStringList{QStringLiteral("P02999 "), QString(),
                                     QStringLiteral("Erstellt von Ute Beispiel"), QString()}));

    // Word's list goes in blocks too: every row of the 3,000 in order, every cell ending in its
    // blank, a text that looks like a number or a formula kept as text, and each added row a copy
    // of the template row (its paragraph style, not the heading's).
    const QString doc = target(QStringLiteral("Personenliste.doc"));
    ASSERT_TRUE(comDokumentProcessWordTemplate(folder + QStringLiteral("Berichte/Personenliste.dot"), doc,
                                               vars, false, QString()));
    const QStringList lines = wordLines(doc);
    const qsizetype head = lines.indexOf(QStringLiteral("Wohnort"));
    ASSERT_GE(head, 0);
    QStringList expected;
    for (int n = 0; n < kRows; ++n)
        expected << QStringLiteral("P%1 ").arg(n, 5, 10, QLatin1Char('0'))
                 << (n % 2 ? QStringLiteral("12,5 ") : QStringLiteral("V%1 ").arg(n))
                 << QStringLiteral("N%1 ").arg(n, 5, 10, QLatin1Char('0'))
                 << QStringLiteral("=A%1 ").arg(n, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(lines.mid(head + 1, expected.size()), expected);
    EXPECT_NE(lines.value(head + 1 + expected.size()), QStringLiteral("P00000 "));
    // The list's cells carry the template row's paragraph style in the stored file: the heading
    // row's four cells are the only ones of another.
    QTemporaryDir unpacked;
    zip::UnpackOptions options;
    zip::unpack(doc + QStringLiteral(".odt"), unpacked.path(), options);
    const QString xml =
        QString::fromUtf8(test::readFileBytes(unpacked.filePath(QStringLiteral("content.xml"))));
    const QRegularExpression cellStyle(
        QStringLiteral("<table:table-cell[^>]*>\\s*<text:p text:style-name=\"([^\"]+)\""));
    QMap<QString, int> styles;
    for (auto it = cellStyle.globalMatch(xml); it.hasNext();)
        ++styles[it.next().captured(1)];
    int listCells = 0;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it)
        if (it.value() >= kRows * 4) listCells += it.value();
    EXPECT_EQ(listCells, kRows * 4) << QStringList(styles.keys()).join(QLatin1Char(' ')).toStdString();

    // Writer's road places the rows at the store: the same rows in order, no row more, each a
    // copy of the template row with its style, and the placeholders before the table filled.
    const QString odt = target(QStringLiteral("PersonenlisteWriter.odt"));
    ASSERT_TRUE(comDokumentProcessWriterTemplate(folder + QStringLiteral("Berichte/Personenliste.dot"), odt,
                                                 vars, false, QString()));
    const QStringList written = odfLines(odt);
    const qsizetype writtenHead = written.indexOf(QStringLiteral("Wohnort"));
    ASSERT_GE(writtenHead, 0);
    for (QString& cellText : expected)
        cellText.chop(1);
    EXPECT_EQ(written.mid(writtenHead + 1, expected.size()), expected);
    EXPECT_TRUE(
        written.mid(0, writtenHead).contains(QStringLiteral("Stand: 14.12.2026, erstellt von Ute Beispiel")));
    EXPECT_FALSE(written.mid(writtenHead + 1 + expected.size()).contains(QStringLiteral("P00000")));
    zip::unpack(odt, unpacked.path() + QStringLiteral("/writer"), options);
    const QString writtenXml =
        QString::fromUtf8(test::readFileBytes(unpacked.filePath(QStringLiteral("writer/content.xml"))));
    QMap<QString, int> writtenStyles;
    for (auto it = cellStyle.globalMatch(writtenXml); it.hasNext();)
        ++writtenStyles[it.next().captured(1)];
    EXPECT_EQ(writtenXml.count(QStringLiteral("<table:table-row")), kRows + 1);
    EXPECT_TRUE(std::any_of(writtenStyles.cbegin(), writtenStyles.cend(), [](int n) {
        return n == kRows * 4;
    })) << QStringList(writtenStyles.keys()).join(QLatin1Char(' ')).toStdString();
}

// Word's list cells take a person's text as it stands (the template's cell adds its blank):
// umlauts, blanks in a row, a tab or a line break inside a value stay in its cell, and a text in angle
// brackets or with an ampersand is text, whichever way the rows reach the table.
TEST_F(OfficeTemplates, WordListCellsKeepEveryCharacterOfTheirValues) {
    personListTable(QStringLiteral("zeichen.mdb"));
    const struct {
        const char* code;
        const char* name;
    } cases[] = {
        {"A1", "Müller-Lüdenscheidt  Straße"},
        {"A2", "<Fremd> & Co"},
        {"A3", "Tab\tin der Mitte"},
        {"A4", "Zwei\nZeilen"},
        {"A5", "<DATUM> bleibt"},
    };
    for (const auto& c : cases)
        db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES ('%1', '%2', 'Vorname', 'Köln')")
                        .arg(QString::fromUtf8(c.code), QString::fromUtf8(c.name)));
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    // Through Word's road (its template cell adds a blank) and through Writer's, which places the
    // rows only at the store: a text that looks like a placeholder is no placeholder there.
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "Writer" : "Word");
        const QString doc =
            target(writer ? QStringLiteral("ZeichenWriter.doc") : QStringLiteral("Zeichen.doc"));
        const QString dot =
            QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Berichte/Personenliste.dot");
        ASSERT_TRUE(writer ? comDokumentProcessWriterTemplate(dot, doc, vars, false, QString())
                           : comDokumentProcessWordTemplate(dot, doc, vars, false, QString()));
        const qint64 back =
            office::Office::instance()
                .call(QStringLiteral("load"), {{QStringLiteral("url"), QUrl::fromLocalFile(doc).toString()}})
                .toInteger();
        const QString table = QStringLiteral("Table1");
        const QJsonArray size =
            officeCall(QStringLiteral("table_size"), back, {{QStringLiteral("table"), table}}).toArray();
        QStringList names;
        for (int row = 1; row < size.at(1).toInt(); ++row)
            names.append(officeCall(QStringLiteral("cell_get"), back,
                                    {{QStringLiteral("table"), table},
                                     {QStringLiteral("col"), 2},
                                     {QStringLiteral("row"), row}})
                             .toString());
        officeCall(QStringLiteral("close"), back);
        QStringList expected;
        for (const auto& c : cases)
            expected.append(QString::fromUtf8(c.name) + (writer ? QString() : QStringLiteral(" ")));
        EXPECT_EQ(size.at(0).toInt(), 4);
        EXPECT_EQ(names, expected);
    }
}

// "MS Excel 97", the format the Excel list is stored in, holds 65,536 rows a sheet: a list that
// would make the sheet longer is refused before its rows are filled, with both numbers, and the
// old target stays (the office's store cut it without a word). The delivered list's sheet has
// four rows besides the list's; a lowered limit shows the edge with 30 persons.
TEST_F(OfficeTemplates, AnExcelListLongerThanTheFormatHoldsIsRefusedBeforeItIsFilled) {
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString templ =
        QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/Berichte/Personenliste.xlt");
    const QString out = target(QStringLiteral("lang.xls"));
    const struct {
        qint64 limit;
        int persons;
        const char* refusal;
    } cases[] = {
        {33, 30, "hätte 34 Zeilen, eine Tabelle im Format Microsoft Excel 97 (.xls) fasst aber höchstens 33"},
        {34, 30, nullptr},
        {0, 65533,
         "hätte 65.537 Zeilen, eine Tabelle im Format Microsoft Excel 97 (.xls) fasst aber höchstens "
         "65.536"},
    };
    functions.clear();
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.persons);
        personListTable(QStringLiteral("lang%1-%2.mdb").arg(c.persons).arg(c.limit));
        {
            dao::WriteLock rows(db);
            for (int n = 0; n < c.persons; ++n)
                db->Execute(QStringLiteral("INSERT INTO PERSONEN VALUES ('P%1', 'N', 'V', 'O')").arg(n));
            rows.commit();
        }
        test::writeFileBytes(out, "alte Liste");
        formatRowLimitForTests() = c.limit;
        ScriptedAnswerer answers;
        if (c.refusal) answers.answer(ansOK);
        const bool made = comDokumentProcessExcelTemplate(templ, out, vars, false, QString());
        formatRowLimitForTests() = 0;
        if (c.refusal) {
            EXPECT_FALSE(made);
            EXPECT_EQ(answers.texts(),
                      QStringList{QStringLiteral("Die Datei '%1' %2 Zeilen. Die Datei wurde nicht erstellt.")
                                      .arg(out, QString::fromUtf8(c.refusal))});
            EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
        } else {
            EXPECT_TRUE(made);
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(head(out, 8), kOle2);
        }
    }
}

// The program ends the office itself (it is being ended by a signal or by its user) while a list
// is filled: the filling stops as for a stop, with no word of an office that ended unexpectedly,
// and the old target stays. The next filling starts a new office.
TEST_F(OfficeTemplates, AnOfficeTheProgramEndsDuringAListIsNoUnexpectedEnd) {
    const QList<TemplateVariable> vars{{QStringLiteral("DATUM"), QStringLiteral("14.12.2026")},
                                       {QStringLiteral("BEARBEITER"), QStringLiteral("Ute Beispiel")}};
    const QString folder = QStringLiteral(KIVRA_SOURCE_DIR "/resources/program/Vorlagen/");
    const struct {
        const char* name;
        bool (*fill)(const QString&, const QString&, const QList<TemplateVariable>&, bool, const QString&);
        const char* templ;
        const char* ending;
    } cases[] = {
        {"Word", comDokumentProcessWordTemplate, "Berichte/Personenliste.dot", "doc"},
        {"Excel", comDokumentProcessExcelTemplate, "Berichte/Personenliste.xlt", "xls"},
    };
    thirtyPersons(QStringLiteral("ende.mdb"));
    functions.clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(office::Office::instance().ensureRunning());
        const QString out = target(QStringLiteral("liste.") + QLatin1String(c.ending));
        test::writeFileBytes(out, "alte Liste");
        bool ended = false;
        hooks().progressStarted = [&](QWidget* form, const QString&) {
            auto* bar = form->findChild<QProgressBar*>();
            ASSERT_NE(bar, nullptr);
            QObject::connect(bar, &QProgressBar::valueChanged, form, [&](int value) {
                if (ended || value <= 0) return;
                ended = true;
                office::Office::instance().stop();
            });
        };
        LogCapture logs;
        ScriptedAnswerer answers;
        const bool made = c.fill(folder + QLatin1String(c.templ), out, vars, false, QString());
        hooks().progressStarted = nullptr;
        ASSERT_TRUE(ended) << "the list showed no progress";
        EXPECT_FALSE(made);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(logs.generalContaining(QStringLiteral("unerwartet")).isEmpty());
        EXPECT_EQ(test::readFileBytes(out), QByteArray("alte Liste"));
    }
    ASSERT_TRUE(office::Office::instance().ensureRunning());
    EXPECT_FALSE(office::Office::instance().stoppedByProgram());
}

} // namespace
} // namespace kivra
