#include "platform/isam/DbfWriter.h"

#include "platform/isam/ExportText.h"
#include "platform/variant/VariantFormat.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::isam {

namespace {

constexpr int kTextWidth = 254;
// A memo field holds the number of the memo's first block in the memo file.
constexpr int kMemoWidth = 10;

int memoBlockSize(DbfWriter::Kind kind) {
    return kind == DbfWriter::Kind::FoxPro ? 64 : 512;
}

void putLittle(QByteArray& bytes, int at, quint32 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putBig(QByteArray& bytes, int at, quint32 value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFF);
}

// Where the memo file's head carries the tag that tells this run's memo file from any other: in
// bytes every kind leaves unused.
constexpr qsizetype kMemoTagAt = 504;
constexpr qsizetype kMemoTagSize = 8;

QByteArray newMemoTag() {
    QByteArray tag(kMemoTagSize, '\0');
    qsizetype got = 0;
    while (got < tag.size()) {
        const ssize_t n = ::getrandom(tag.data() + got, static_cast<size_t>(tag.size() - got), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    // Never the zeros an old memo file holds there.
    if (tag.count('\0') == tag.size()) tag[0] = '\x01';
    return tag;
}

// The same tag in the new table's head, in bytes a dBase header reserves for a network's use
// and every reader passes over: the table of the run is known by it, never by its size alone
// (the old table has the new one's size whenever both hold as many rows).
constexpr qsizetype kTableTagAt = 20;

// Whether the file name in the folder dir (a regular file, no link followed) carries tag at at.
// absent, when given, tells whether nothing stands under the name.
bool carriesTag(int dir, const QString& path, qsizetype at, const QByteArray& tag, bool* absent = nullptr) {
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    const int fd = openWithoutWaiting(dir, name.constData(), O_RDONLY | O_NOFOLLOW);
    if (absent) *absent = fd < 0 && errno == ENOENT;
    if (fd < 0) return false;
    QByteArray head(tag.size(), '\0');
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t n = ::pread(fd, head.data(), static_cast<size_t>(head.size()), at);
    ::close(fd);
    return regular && n == head.size() && head == tag;
}

// The folder of path, or -1 where it cannot be reached (a stick not plugged in, or plugged in
// under another mount point, where its old path names nothing or an empty folder).
int openFolderOf(const QString& path) {
    return ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The character that ends a memo's text in the memo file; none where only the length counts.
char memoEnd(DbfWriter::Kind kind) {
    return kind == DbfWriter::Kind::DBase3 ? '\x1A' : kind == DbfWriter::Kind::DBase4 ? '\x1F' : '\0';
}

// The memo file's name: the table's with the memo suffix in small letters, where LibreOffice
// looks for it also beside a "LISTE.DBF" (other readers take either case).
QString memoPathOf(const QString& path, DbfWriter::Kind kind) {
    const QString ext = kind == DbfWriter::Kind::FoxPro ? QStringLiteral("fpt") : QStringLiteral("dbt");
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? path.mid(dot + 1) : QString();
    if (suffix.compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0) return path + QLatin1Char('.') + ext;
    return path.left(dot + 1) + ext;
}

// A logical field's letter for a yes/no value, a number (0 is no) or a yes/no word; none for
// any other text, which the field would otherwise take as no.
std::optional<bool> yesNoOf(const Variant& v) {
    if (v.isNumeric()) return v.number() != 0;
    const QString t = v.toString().trimmed();
    for (const char* yes : {"Wahr", "True", "Ja", "Yes"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
    for (const char* no : {"Falsch", "False", "Nein", "No"})
        if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
    double d = 0;
    if (textToNumber(t, d)) return d != 0;
    return std::nullopt;
}

// The day number of a value for a date column, within the years a dBase date holds.
double daysOf(const QString& field, const Variant& v) {
    double days = 0;
    if (v.isNumeric())
        days = v.number();
    else if (!textToDate(v.toString(), days))
        throw valueNotWhole(field, v, QStringLiteral("kein Datum"));
    int y = 0, m = 0, d = 0;
    splitDate(days, y, m, d);
    if (y < 1 || y > 9999)
        throw valueNotWhole(field, v, QStringLiteral("ein Datum außerhalb der Jahre 1 bis 9999"));
    return days;
}

// shapelib's file access, with every failed write, flush and close recorded in the writer
// that opened the file.
struct HookedFile {
    FILE* file;
    int* failed;
    void fail() {
        if (failed && !*failed) *failed = errno ? errno : EIO;
    }
};

thread_local int* openingFor = nullptr;
// The temporary the writer made: shapelib opens it by the name given, and gets the descriptor.
thread_local int openingFd = -1;
thread_local const char* openingName = nullptr;

HookedFile* hooked(SAFile file) {
    return reinterpret_cast<HookedFile*>(file);
}

SAFile hookOpen(const char* name, const char* access) {
    // Nothing but the file made is opened: no name in the folder is taken for it.
    if (openingFd < 0 || !openingName || std::strcmp(name, openingName) != 0) {
        errno = EACCES;
        return nullptr;
    }
    const int fd = ::fcntl(openingFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // As a new opening of the name would: from the start, and empty for a write.
    if (::lseek(fd, 0, SEEK_SET) != 0 || (access[0] == 'w' && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, access[0] == 'r' && !std::strchr(access, '+') ? "rb" : "rb+");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    return reinterpret_cast<SAFile>(new HookedFile{file, openingFor});
}

SAOffset hookRead(void* p, SAOffset size, SAOffset count, SAFile file) {
    return std::fread(p, size, count, hooked(file)->file);
}

SAOffset hookWrite(void* p, SAOffset size, SAOffset count, SAFile file) {
    // The library writes the list of fields of a table that got none (one stopped before its
    // fields) from a null pointer with nothing to write: nothing for the stream either.
    if (size == 0 || count == 0) return count;
    HookedFile* h = hooked(file);
    errno = 0;
    const SAOffset written = std::fwrite(p, size, count, h->file);
    if (written != count) h->fail();
    return written;
}

// A seek writes out what the stream still buffers, so it fails as a write does.
SAOffset hookSeek(SAFile file, SAOffset offset, int whence) {
    HookedFile* h = hooked(file);
    errno = 0;
    const int result = std::fseek(h->file, static_cast<long>(offset), whence);
    if (result != 0) h->fail();
    return static_cast<SAOffset>(result);
}

SAOffset hookTell(SAFile file) {
    return static_cast<SAOffset>(std::ftell(hooked(file)->file));
}

int hookFlush(SAFile file) {
    HookedFile* h = hooked(file);
    errno = 0;
    const int result = std::fflush(h->file);
    if (result != 0) h->fail();
    return result;
}

int hookClose(SAFile file) {
    HookedFile* h = hooked(file);
    errno = 0;
    const int result = std::fclose(h->file);
    if (result != 0) h->fail();
    delete h;
    return result;
}

SAHooks fileHooks() {
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = hookOpen;
    hooks.FRead = hookRead;
    hooks.FWrite = hookWrite;
    hooks.FSeek = hookSeek;
    hooks.FTell = hookTell;
    hooks.FFlush = hookFlush;
    hooks.FClose = hookClose;
    // The writer reports failures in its own words; shapelib's would only reach the console.
    hooks.Error = [](const char*) {};
    return hooks;
}

} // namespace

PairState settlePairMove(const PairMove& pair) {
    if (pair.memoTag.size() != kMemoTagSize) return PairState::NotMoved;
    const int memoDir = openFolderOf(pair.memo);
    const int tableDir = openFolderOf(pair.table);
    const auto done = [&](PairState state) {
        if (memoDir >= 0) ::close(memoDir);
        if (tableDir >= 0) ::close(tableDir);
        return state;
    };
    if (memoDir < 0 || tableDir < 0) return done(PairState::Away);
    bool memoAbsent = false, tableAbsent = false;
    if (!carriesTag(memoDir, pair.memo, kMemoTagAt, pair.memoTag, &memoAbsent)) {
        // Neither file under its name: the folder's path names another place now (a mount
        // point left empty by a stick plugged in elsewhere).
        carriesTag(tableDir, pair.table, kTableTagAt, pair.memoTag, &tableAbsent);
        return done(memoAbsent && tableAbsent ? PairState::Away : PairState::NotMoved);
    }
    // Settled only when the table is seen to be the new one.
    if (carriesTag(tableDir, pair.table, kTableTagAt, pair.memoTag)) return done(PairState::Whole);
    const QByteArray temporary = QFile::encodeName(QFileInfo(pair.tableTemporary).fileName());
    const QByteArray table = QFile::encodeName(QFileInfo(pair.table).fileName());
    const int fd = openWithoutWaiting(tableDir, temporary.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    // Gone (taken by a sweep that knew nothing of the pair): the new table is lost.
    if (fd < 0) return done(PairState::Mixed);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return done(PairState::Held);
    }
    // Only the table that run wrote, whole, under the name it had: nothing another account put
    // there takes the table's place.
    struct stat st {};
    QByteArray head(kMemoTagSize, '\0');
    const bool ours =
        ::fstat(fd, &st) == 0 && isOwnSingleFile(fd, st) && st.st_size == pair.tableSize &&
        ::pread(fd, head.data(), static_cast<size_t>(head.size()), kTableTagAt) == head.size() &&
        head == pair.memoTag;
    struct stat named {};
    const bool moved = ours && ::fstatat(tableDir, temporary.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
                       ::renameat(tableDir, temporary.constData(), tableDir, table.constData()) == 0;
    ::close(fd);
    if (!moved) return done(PairState::Mixed);
    ::fsync(tableDir);
    return done(PairState::Completed);
}

std::function<void()>& DbfWriter::betweenMovesForTests() {
    static std::function<void()> seam;
    return seam;
}

DbfWriter::~DbfWriter() {
    close();
}

void DbfWriter::close() {
    if (m_dbf) DBFClose(m_dbf);
    m_dbf = nullptr;
}

void DbfWriter::begin(const QString& path, const QString&) {
    m_path = path;
    m_temp.create(path, QStringLiteral(".dbf"));
    SAHooks hooks = fileHooks();
    hooks.Remove = [](const char*) { return 0; };
    const QByteArray name = QFile::encodeName(m_temp.tempPath());
    openingFor = &m_writeError;
    openingFd = m_temp.descriptor();
    openingName = name.constData();
    m_dbf = DBFCreateLL(name.constData(), "LDID/87", &hooks);
    openingFor = nullptr;
    openingFd = -1;
    openingName = nullptr;
    if (!m_dbf) throw IsamError(QStringLiteral("Die dBase-Datei '%1' kann nicht angelegt werden.").arg(path));
    // The header's date of the last change: today, from the program's clock.
    int y = 0, m = 0, d = 0;
    splitDate(todayAsDate(), y, m, d);
    DBFSetLastModifiedDate(m_dbf, y - 1900, m, d);
}

void DbfWriter::field(const ExportField& f) {
    Column c;
    switch (f.type) {
    case 1: // yes/no
        c = {f.name, 'L', 1, 0};
        break;
    case 2: // byte
    case 3: // integer
    case 4: // long
        c = {f.name, 'N', 11, 0};
        break;
    case 16: // big integer
        c = {f.name, 'N', 20, 0};
        break;
    case 5: // currency
        c = {f.name, 'N', 20, 4};
        break;
    case 6: // single
    case 7: // double
        c = {f.name, 'N', 20, 6};
        break;
    case 8: // date
        if (f.holdsTimes)
            c = {f.name, 'C', static_cast<int>(kDayTimePattern.size()), 0, true};
        else
            c = {f.name, 'D', 8, 0};
        break;
    case 10: // text; one declared longer than a text field holds goes into a memo field
        if (f.size > kTextWidth)
            c = {f.name, 'M', kMemoWidth, 0};
        else
            c = {f.name, 'C', f.size > 0 ? f.size : kTextWidth, 0};
        break;
    case 12: // memo
        c = {f.name, 'M', kMemoWidth, 0};
        break;
    default: // the rest as text
        c = {f.name, 'C', kTextWidth, 0};
        break;
    }
    QByteArray name;
    if (!encodeWindows1252(f.name, name) || name.size() > 10)
        throw IsamError(QStringLiteral("Der Feldname '%1' passt nicht in eine dBase-Datei.").arg(f.name));
    if (DBFAddNativeFieldType(m_dbf, name.constData(), c.kind, c.width, c.decimals) < 0)
        throw IsamError(QStringLiteral("Das Feld '%1' kann nicht angelegt werden.").arg(f.name));
    if (c.kind == 'M' && !m_memo) beginMemo();
    m_columns.push_back(c);
}

void DbfWriter::row(const std::vector<Variant>& values) {
    if (values.size() != m_columns.size())
        throw IsamError(QStringLiteral("Die Zeile hat nicht so viele Werte wie die Tabelle Felder."));
    checkWrites();
    // Every value is turned into its field's bytes first, so a value that does not fit refuses
    // the row before any of it is written.
    std::vector<QByteArray> cells(values.size());
    std::vector<bool> nulls(values.size(), false);
    std::vector<QByteArray> memos(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        const Column& c = m_columns[i];
        if (v.isNull() || v.isEmpty()) {
            nulls[i] = true;
            continue;
        }
        switch (c.kind) {
        case 'L': {
            const std::optional<bool> yes = yesNoOf(v);
            if (!yes) throw valueNotWhole(c.name, v, QStringLiteral("kein Ja oder Nein"));
            cells[i] = *yes ? QByteArrayLiteral("T") : QByteArrayLiteral("F");
            break;
        }
        case 'N': {
            double d = 0;
            if (v.isNumeric())
                d = v.number();
            else if (!textToNumber(v.toString(), d))
                throw valueNotWhole(c.name, v, QStringLiteral("keine Zahl"));
            QByteArray text = QByteArray::number(d, 'f', c.decimals);
            if (!std::isfinite(d) || text.size() > c.width)
                throw valueNotWhole(c.name, v,
                                    QStringLiteral("mehr als die %1 Stellen des dBase-Felds").arg(c.width));
            // The field holds so many decimals: a value with more would be rounded, in a
            // whole-number field to another person's key. The value as the program spells it
            // (15 digits) is whole enough.
            const double back = text.toDouble();
            if (back != d && back != QString::number(d, 'g', 15).toDouble())
                throw valueNotWhole(c.name, v,
                                    c.decimals == 0
                                        ? QStringLiteral("keine ganze Zahl")
                                        : QStringLiteral("mehr als %1 Nachkommastellen").arg(c.decimals));
            cells[i] = text.rightJustified(c.width, ' ');
            break;
        }
        case 'D': {
            const double days = daysOf(c.name, v);
            int y = 0, m = 0, d = 0;
            splitDate(days, y, m, d);
            if (days != std::floor(days))
                throw valueNotWhole(c.name, v, QStringLiteral("ein dBase-Datumsfeld hält keine Uhrzeit"));
            cells[i] = QStringLiteral("%1%2%3")
                           .arg(y, 4, 10, QLatin1Char('0'))
                           .arg(m, 2, 10, QLatin1Char('0'))
                           .arg(d, 2, 10, QLatin1Char('0'))
                           .toLatin1();
            break;
        }
        case 'M': {
            const QString text = exportValueText(v);
            if (!encodeWindows1252(text, memos[i]))
                throw valueNotWhole(c.name, v, QStringLiteral("Zeichen außerhalb von Windows-1252"));
            refuseNul(c.name, v, text, QStringLiteral("dBase"));
            // Readers of dBase III's memo file end a text at its first 1A, some of dBase IV's at
            // its first 1F (FoxPro's readers take the length its head gives).
            if (const char end = memoEnd(m_kind); end && memos[i].contains(end))
                throw valueNotWhole(
                    c.name, v,
                    QStringLiteral("das Zeichen %1, mit dem eine dBase-Memodatei den Text beendet")
                        .arg(QString::number(end, 16).toUpper()));
            break;
        }
        default: {
            // A date column with times holds every value with its time, so it reads alike from
            // top to bottom.
            const QString text = c.dayTime ? shownText(Variant::fromDate(daysOf(c.name, v)), kDayTimePattern)
                                           : exportValueText(v);
            if (text.size() > c.width)
                throw valueNotWhole(c.name, v,
                                    QStringLiteral("länger als die %1 Zeichen des dBase-Felds").arg(c.width));
            if (!encodeWindows1252(text, cells[i]))
                throw valueNotWhole(c.name, v, QStringLiteral("Zeichen außerhalb von Windows-1252"));
            refuseNul(c.name, v, text, QStringLiteral("dBase"));
            break;
        }
        }
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!nulls[i] && m_columns[i].kind == 'C' && cells[i].endsWith(' ') && m_trailingBlanks++ == 0)
            m_firstTrailingField = m_columns[i].name;
    }
    // The memos go into the memo file once the row is known to be whole; the field holds the
    // number of its first block.
    for (size_t i = 0; i < cells.size(); ++i)
        if (!nulls[i] && m_columns[i].kind == 'M') cells[i] = appendMemo(memos[i]);
    for (size_t i = 0; i < cells.size(); ++i) {
        const int field = static_cast<int>(i);
        const bool ok = nulls[i] ? DBFWriteNULLAttribute(m_dbf, m_records, field)
                                 : DBFWriteAttributeDirectly(m_dbf, m_records, field, cells[i].data());
        if (!ok) {
            // Writing a value first writes out the record before it; a refusal here means that
            // record is lost, and the file with it.
            if (!m_writeError) m_writeError = EIO;
            writeFailed();
        }
    }
    checkWrites();
    ++m_records;
}

QString DbfWriter::shortfall() const {
    if (m_trailingBlanks == 0) return QString();
    return QStringLiteral("%1 %2 mit Leerzeichen, die die dBase-Datei nicht behält: sie füllt "
                          "jedes Feld mit Leerzeichen auf, die jedes Programm beim Lesen abschneidet "
                          "(zuerst im Feld '%3').")
        .arg(m_trailingBlanks)
        .arg(m_trailingBlanks == 1 ? QStringLiteral("Text endet") : QStringLiteral("Texte enden"))
        .arg(m_firstTrailingField);
}

void DbfWriter::checkWrites() const {
    if (m_writeError) writeFailed();
}

void DbfWriter::writeFailed() const {
    throw IsamError(QStringLiteral("Die dBase-Datei '%1' kann nicht geschrieben werden: %2.")
                        .arg(m_path, fileErrorReason(m_writeError)));
}

void DbfWriter::writeAt(int fd, const QByteArray& bytes, quint64 offset) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
                                   static_cast<off_t>(offset + static_cast<quint64>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!m_writeError) m_writeError = n < 0 ? errno : EIO;
            writeFailed();
        }
        done += n;
    }
}

void DbfWriter::beginMemo() {
    m_memo = std::make_unique<TempTarget>();
    const QString memoPath = memoPathOf(m_path, m_kind);
    m_memo->create(memoPath, m_kind == Kind::FoxPro ? QStringLiteral(".fpt") : QStringLiteral(".dbt"));
    // The head fills the first block (FoxPro's the first 512 bytes, eight of its blocks); the
    // number of the next free block is written again at the end.
    QByteArray head(512, '\0');
    m_nextBlock = static_cast<quint64>(head.size() / memoBlockSize(m_kind));
    m_memoTag = newMemoTag();
    head.replace(kMemoTagAt, kMemoTagSize, m_memoTag);
    switch (m_kind) {
    case Kind::DBase3:
        putLittle(head, 0, static_cast<quint32>(m_nextBlock), 4);
        head[16] = '\x03';
        break;
    case Kind::DBase4: {
        putLittle(head, 0, static_cast<quint32>(m_nextBlock), 4);
        // The table's name without its suffix, as far as it is plain.
        QByteArray name;
        const QString base = QFileInfo(m_path).completeBaseName().left(8).toUpper();
        if (encodeWindows1252(base, name)) head.replace(8, name.size(), name);
        putLittle(head, 20, static_cast<quint32>(memoBlockSize(m_kind)), 2);
        break;
    }
    case Kind::FoxPro:
        putBig(head, 0, static_cast<quint32>(m_nextBlock), 4);
        putBig(head, 6, static_cast<quint32>(memoBlockSize(m_kind)), 2);
        break;
    }
    writeAt(m_memo->descriptor(), head, 0);
}

QByteArray DbfWriter::appendMemo(const QByteArray& text) {
    QByteArray block;
    switch (m_kind) {
    case Kind::DBase3:
        block = text + QByteArrayLiteral("\x1A\x1A");
        break;
    case Kind::DBase4:
        // The head's length counts the head; readers that read on past the text find its end.
        block = QByteArrayLiteral("\xFF\xFF\x08\x00") + QByteArray(4, '\0') + text +
                QByteArray(1, memoEnd(m_kind));
        putLittle(block, 4, static_cast<quint32>(text.size() + 8), 4);
        break;
    case Kind::FoxPro:
        block = QByteArray(8, '\0') + text;
        putBig(block, 0, 1, 4); // a text
        putBig(block, 4, static_cast<quint32>(text.size()), 4);
        break;
    }
    const quint64 size = static_cast<quint64>(memoBlockSize(m_kind));
    const quint64 blocks = (static_cast<quint64>(block.size()) + size - 1) / size;
    // The file's head and the field give a block's number in 32 bits.
    if (m_nextBlock + blocks > 0xFFFFFFFFull)
        throw IsamError(QStringLiteral("Die Memodatei der dBase-Datei '%1' ist voll.").arg(m_path));
    block.append(QByteArray(static_cast<qsizetype>(blocks * size) - block.size(), '\0'));
    const quint64 first = m_nextBlock;
    writeAt(m_memo->descriptor(), block, first * size);
    m_nextBlock += blocks;
    return QByteArray::number(first).rightJustified(kMemoWidth, ' ');
}

void DbfWriter::finish() {
    if (!m_dbf) throw IsamError(QStringLiteral("Die dBase-Datei wurde nicht angelegt."));
    if (DBFGetRecordCount(m_dbf) > m_records) DBFMarkRecordDeleted(m_dbf, m_records, 1);
    // The close writes the last record and the header with its record count: a file whose
    // close failed may claim records it does not hold.
    close();
    checkWrites();
    if (m_memo) {
        // shapelib writes dBase III's version byte; a table with memos declares its memo file.
        const char version = m_kind == Kind::DBase3 ? '\x83' : m_kind == Kind::DBase4 ? '\x8B' : '\xF5';
        writeAt(m_temp.descriptor(), QByteArray(1, version), 0);
        writeAt(m_temp.descriptor(), m_memoTag, kTableTagAt);
        QByteArray next(4, '\0');
        if (m_kind == Kind::FoxPro)
            putBig(next, 0, static_cast<quint32>(m_nextBlock), 4);
        else
            putLittle(next, 0, static_cast<quint32>(m_nextBlock), 4);
        writeAt(m_memo->descriptor(), next, 0);
        // Both files reach the disk before either takes its name, and the memo file goes first:
        // the moment between the two renames is as short as it can be.
        for (const int fd : {m_memo->descriptor(), m_temp.descriptor()})
            if (::fsync(fd) != 0) {
                m_writeError = errno;
                writeFailed();
            }
        // A kill between the two moves leaves the new memo file beside the old table: the record
        // lets the next start put the new table in place too.
        if (m_record) {
            struct stat st {};
            if (::fstat(m_temp.descriptor(), &st) != 0) {
                m_writeError = errno;
                writeFailed();
            }
            const PairMove pair{QFileInfo(m_temp.tempPath()).absoluteFilePath(),
                                QFileInfo(m_temp.finalPath()).absoluteFilePath(),
                                QFileInfo(m_memo->finalPath()).absoluteFilePath(), m_memoTag,
                                static_cast<qint64>(st.st_size)};
            m_record(&pair);
        }
        try {
            m_memo->commit();
        } catch (const IsamError&) {
            if (m_record) m_record(nullptr);
            throw;
        }
        if (betweenMovesForTests()) betweenMovesForTests()();
        try {
            m_temp.commit();
            if (m_record) m_record(nullptr);
        } catch (const IsamError& e) {
            if (m_record) m_record(nullptr);
            // Only an attack on the folder or a failing disk gets here: the two names cannot be
            // replaced in one step, so the user learns that the memo file no longer fits the table.
            throw IsamError(e.description() +
                            QStringLiteral(" Die Memodatei '%1' wurde schon ersetzt und passt nicht mehr zur "
                                           "alten Tabelle.")
                                .arg(memoPathOf(m_path, m_kind)));
        }
        return;
    }
    m_temp.commit();
}

} // namespace kivra::isam
