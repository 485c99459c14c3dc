// The tree page: the laid-out grid as an HTML table, a person row and a line row per
// generation, written in Windows-1252 with CR LF.

#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comProgramInfo.h"
#include "common/comTempFiles.h"
#include "familytree/prgStammbaumSteps.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kivra {

namespace {

const QString kEmptyCell = QStringLiteral("&nbsp;");

// The page's bytes, built straight in Windows-1252: literal pieces are ASCII and go in as they
// stand, the users' texts are encoded as they are added. The buffer is the thread's own and kept
// from page to page: a pass's writers build thousands of pages one after the other.
class PageText {
public:
    PageText() : m_bytes(buffer()) { m_bytes.clear(); }
    ~PageText() {
        // A page far larger than usual does not keep its room for the thread's life.
        if (m_bytes.capacity() > kKept) std::string().swap(m_bytes);
    }
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;

    PageText& operator<<(const char* ascii) {
        m_bytes.append(ascii);
        return *this;
    }
    PageText& operator<<(QStringView text) {
        // Nearly all of a page's texts are ASCII, which Windows-1252 keeps as it is.
        const char16_t* from = text.utf16();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n && from[i] < 0x80)
            ++i;
        if (i == n) {
            const size_t used = m_bytes.size();
            m_bytes.resize(used + static_cast<size_t>(n));
            char* to = m_bytes.data() + used;
            for (qsizetype k = 0; k < n; ++k)
                to[k] = static_cast<char>(from[k]);
            return *this;
        }
        QByteArray encoded;
        appendWindows1252(encoded, text, Unmappable::HtmlReference);
        m_bytes.append(encoded.constData(), static_cast<size_t>(encoded.size()));
        return *this;
    }
    PageText& operator<<(const QByteArray& ascii) {
        m_bytes.append(ascii.constData(), static_cast<size_t>(ascii.size()));
        return *this;
    }
    // Names, search codes and references come from the users' data: they are shown as text,
    // never read as markup.
    PageText& escaped(QStringView text) {
        qsizetype run = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char* entity = entityOf(text[i].unicode());
            if (!entity) continue;
            *this << text.mid(run, i - run) << entity;
            run = i + 1;
        }
        return *this << text.mid(run);
    }
    // The link of a source reference as escaped(anchorLink(sourceRef)) gives it, straight into the
    // page where the reference is ASCII (the usual "Gen 5.3"); false, nothing added, otherwise.
    bool asciiAnchorLink(QStringView sourceRef) {
        const char16_t* from = sourceRef.utf16();
        const qsizetype n = sourceRef.size();
        qsizetype lastBlank = -1;
        for (qsizetype i = 0; i < n; ++i) {
            if (from[i] >= 0x80) return false;
            if (from[i] == u' ') lastBlank = i;
        }
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = from[i];
            if (c == u'.')
                m_bytes.push_back('_');
            else if (i == lastBlank)
                m_bytes.append(".htm#");
            else if (c == u' ')
                m_bytes.append("%20");
            else if (c == u'%')
                m_bytes.append("%25");
            else if (const char* entity = entityOf(c))
                m_bytes.append(entity);
            else
                m_bytes.push_back(static_cast<char>(c));
        }
        return true;
    }
    // "kiv00042.htm"
    PageText& personLink(qint32 key) {
        if (key < 0) return *this << QStringLiteral("kiv%1.htm").arg(key, 5, 10, QLatin1Char('0'));
        m_bytes.append("kiv");
        digits(static_cast<quint32>(key), 5);
        m_bytes.append(".htm");
        return *this;
    }
    PageText& number(qint32 value) {
        if (value < 0) {
            m_bytes.push_back('-');
            digits(0u - static_cast<quint32>(value), 1);
        } else {
            digits(static_cast<quint32>(value), 1);
        }
        return *this;
    }
    void end() { m_bytes.append("\r\n", 2); }
    void line(const char* ascii) {
        *this << ascii;
        end();
    }
    // The bytes as they stand, valid until the next page of the thread.
    QByteArray bytes() const {
        return QByteArray::fromRawData(m_bytes.data(), static_cast<qsizetype>(m_bytes.size()));
    }

private:
    // The decimal digits of value, at least width of them (leading zeros).
    void digits(quint32 value, int width) {
        char buffer[16];
        int n = 0;
        do {
            buffer[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < width)
            buffer[n++] = '0';
        while (n > 0)
            m_bytes.push_back(buffer[--n]);
    }
    static constexpr size_t kKept = 256 * 1024;
    static std::string& buffer() {
        thread_local std::string bytes;
        return bytes;
    }
    static const char* entityOf(char16_t c) {
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return nullptr;
        }
    }
    std::string& m_bytes;
};

// The argument of the fragment's script call: a script string that neither the attribute,
// the URL decoding of the "javascript:" address nor the string itself can be broken out of.
QString escapeScriptString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '\'' || u == '"' || u == '<' || u == '>' || u == '&' || u == '%' || u < 0x20)
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

// The anchor as it stands in a link: blanks, "%" and everything beyond ASCII percent-encoded,
// the latter as UTF-8 like the names of the Bible-text pages on disk. The link then holds
// ASCII only and leads to "Röm.htm" whatever character set a browser reads the page in.
QString anchorLink(const QString& sourceRef) {
    const QByteArray anchor = bibleAnchor(sourceRef).toUtf8();
    QString link;
    link.reserve(anchor.size());
    for (const char c : anchor) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ' || byte == '%' || byte >= 0x80)
            link += QStringLiteral("%%1").arg(static_cast<uint>(byte), 2, 16, QLatin1Char('0')).toUpper();
        else
            link += QLatin1Char(c);
    }
    return link;
}

// The image elements of the connector codes, made once: every line row of every page uses them.
const QByteArray& connectorBytes(qint32 code) {
    static const std::vector<QByteArray> table = [] {
        std::vector<QByteArray> t;
        for (qint32 c = 0; c < 128; ++c)
            t.push_back(connectorImage(c).toLatin1());
        return t;
    }();
    if (code >= 0 && code < static_cast<qint32>(table.size())) return table[static_cast<size_t>(code)];
    thread_local QByteArray other;
    other = connectorImage(code).toLatin1();
    return other;
}

void writeHead(PageText& page, const TreeCell& subject) {
    page.line("<HTML>");
    page.line("<HEAD>");
    // The page's bytes are Windows-1252: said here, a browser that assumes UTF-8 shows the
    // umlauts right.
    page.line("   <META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>");
    page << "   <TITLE>Stammbaum '";
    page.escaped(subject.searchCode) << "'</TITLE>";
    page.end();
    page << "   <META NAME='AUTHOR' CONTENT='";
    page.escaped(programTitle) << "'>";
    page.end();
    page.line("<STYLE>");
    page.line("<!--");
    page.line("   a:hover { color:#A28484; }");
    page.line("   #nav { text-decoration:underline; }");
    page.line("   #quelle { text-decoration:none; font-size:7pt; color:#999999; }");
    page.line("   td.standard { font-family: Verdana,Arial; font-size:10pt; color:#800000; }");
    page.line("   td.baum { font-family: Arial; font-size:8pt; color:#800000; }");
    // A name wider than the wide line piece wraps inside its cell (a name without blanks at any
    // character), so the cell never outgrows the pieces under it and the lines keep joining.
    page.line("   td.baum { max-width:128px; overflow-wrap:anywhere; }");
    page.line("   .ich { font-family: Arial; font-size:8pt; color:#dd0000; text-decoration:overline; }");
    page.line("-->");
    page.line("</STYLE>");
    page.line("</HEAD>");
    page.line("<BODY TEXT='#000000' BGCOLOR='#FFFFFF' LINK='#B80000' VLINK='#B80000' ALINK='#A28484'>");
    page.line("<center>");
    page.line("<FONT FACE=\"Verdana,Arial,Helvetica\" SIZE=\"3\" COLOR=\"#800000\">");
    page << "Stammbaum '";
    page.escaped(subject.searchCode) << "'";
    page.end();
    page.line("</FONT>");
    page.line("<P>");
}

void sourceLine(PageText& page, const TreeCell& rec, bool makeHtml) {
    if (makeHtml) {
        page << "<a id='quelle' href=\"../Bibeltext/";
        if (!page.asciiAnchorLink(rec.sourceRef)) page.escaped(anchorLink(rec.sourceRef.toString()));
        page << "\" target=\"Bibel\">";
    } else {
        page << "<a id='quelle' href=\"javascript:Quelle('../bibeltxt/"
             << escapeScriptString(anchorLink(rec.sourceRef.toString())) << "')\">";
    }
    page.escaped(rec.sourceRef) << "</a></td>";
    page.end();
}

void keyLine(PageText& page, const TreeCell& rec) {
    page << "<a id='quelle' href='";
    page.personLink(rec.key) << "'>";
    page.number(rec.key) << "</a></td>";
    page.end();
}

void writePersonCell(PageText& page, const TreePage& tree, int row, qint32 column, bool makeHtml) {
    const TreeCell rec = tree.person(tree.keys.at(row, column));
    if (rec.displayName == kEmptyCell) {
        page.line("<td class='baum'>&nbsp;</td>");
        return;
    }
    if (row == 3 && column == tree.subjectColumn) {
        page << "<td class='baum'><font class='ich'>";
        page.escaped(rec.displayName) << "</font><br>";
        page.end();
        debugMode ? keyLine(page, rec) : sourceLine(page, rec, makeHtml);
        return;
    }
    const bool twoLines = debugMode || !rec.sourceRef.isEmpty();
    if (rec.hasPage) {
        page << "<td class='baum'><a id='nav' href='";
        page.personLink(rec.key) << "'>";
        page.escaped(rec.displayName) << (twoLines ? "</a><br>" : "</a></td>");
    } else {
        page << "<td class='baum'>";
        page.escaped(rec.displayName) << (twoLines ? "<br>" : "</td>");
    }
    page.end();
    if (twoLines) debugMode ? keyLine(page, rec) : sourceLine(page, rec, makeHtml);
}

} // namespace

namespace {

// Writes all bytes to fd; the error number, or 0.
int writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += n;
    }
    return 0;
}

// Reads the file of fd, which its descriptor said holds size bytes, into buffer (one byte more
// than size): whether it holds just those bytes. A file that grew since the look at its size
// does not.
bool readJust(int fd, size_t size, std::vector<char>& buffer) {
    buffer.resize(size + 1);
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        // A plain file reads short only at its end: no further call to hear that.
        if (done == size) break;
    }
    return done == size;
}

// The page at target opened for reading when it is one a pass over pages made before may leave
// as it stands: a plain file of the user's own with no second name (its size into size);
// anything else (another account's page, a link, a FIFO another account put there) takes the way
// of a replaced page: -1. Opened without waiting and without following a link, judged by what the
// descriptor says; in the pass's folder by its name there.
int openLeavable(const char* target, const PageFolder* folder, off_t* size) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const char* slash = std::strrchr(target, '/');
    const int fd = folder && folder->fd >= 0 ? ::openat(folder->fd, slash ? slash + 1 : target, flags)
                                             : ::open(target, flags);
    if (fd < 0) return -1;
    const uid_t user = folder ? static_cast<uid_t>(folder->user) : ::geteuid();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == user || !keepsOwners(fd)) &&
        st.st_nlink == 1) {
        *size = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

// Whether the page at target already holds bytes, so that the pass can leave it as it stands: no
// write, no rename, its time kept.
bool holdsBytes(const QByteArray& target, const QByteArray& bytes, const PageFolder* folder) {
    off_t size = 0;
    const int fd = openLeavable(target.constData(), folder, &size);
    if (fd < 0) return false;
    bool same = size == static_cast<off_t>(bytes.size());
    if (same) {
        // One buffer per writer thread, grown to the largest page it compared.
        thread_local std::vector<char> old;
        same = readJust(fd, static_cast<size_t>(bytes.size()), old) &&
               std::memcmp(old.data(), bytes.constData(), static_cast<size_t>(bytes.size())) == 0;
    }
    ::close(fd);
    return same;
}

// The states of a PageLook.
enum : quint8 {
    kNotLooked = 0,
    kLooking = 1,    // a thread ahead reads it now
    kLooked = 2,     // size and digest hold what it read
    kNotToLeave = 3, // no page the pass may leave (see openLeavable), or gone
    kWriterLooks = 4 // left to its writer: taken by it first, or too large to read ahead
};

// A page is a few kilobytes; a larger file under a page's name is looked at by its writer, who
// knows the page's size before reading a byte.
constexpr off_t kLookAheadBytes = 4 << 20;

void pageDigest(const char* data, size_t size, const PageFolder& folder, quint64 digest[2]) {
    digest[0] = qHashBits(data, size, static_cast<size_t>(folder.digestKeys[0]));
    digest[1] = qHashBits(data, size, static_cast<size_t>(folder.digestKeys[1]));
}

enum class Looked { Unknown, Same, Differs };

// What a look ahead found of the page: whether it held bytes then. Unknown when nobody has
// looked: the page is then taken, so that no thread ahead reads it meanwhile, and its writer
// looks itself.
Looked lookedAhead(PageLook* look, const QByteArray& bytes, const PageFolder* folder) {
    if (!look || !folder) return Looked::Unknown;
    std::atomic_ref<quint8> state(look->state);
    quint8 now = kNotLooked;
    if (state.compare_exchange_strong(now, kWriterLooks, std::memory_order_acq_rel,
                                      std::memory_order_acquire))
        return Looked::Unknown;
    if (now == kNotToLeave) return Looked::Differs;
    if (now != kLooked) return Looked::Unknown;
    if (look->size != static_cast<quint64>(bytes.size())) return Looked::Differs;
    quint64 digest[2];
    pageDigest(bytes.constData(), static_cast<size_t>(bytes.size()), *folder, digest);
    return digest[0] == look->digest[0] && digest[1] == look->digest[1] ? Looked::Same : Looked::Differs;
}

} // namespace

void lookAheadAtPage(PageLook& look, const char* name, const PageFolder& folder) {
    std::atomic_ref<quint8> state(look.state);
    quint8 now = kNotLooked;
    if (!state.compare_exchange_strong(now, kLooking, std::memory_order_acquire)) return;
    quint8 found = kNotToLeave;
    off_t size = 0;
    if (folder.fd < 0) {
        found = kWriterLooks;
    } else if (const int fd = openLeavable(name, &folder, &size); fd >= 0) {
        thread_local std::vector<char> bytes;
        bool just = false;
        try {
            if (size > kLookAheadBytes)
                found = kWriterLooks;
            else
                just = readJust(fd, static_cast<size_t>(size), bytes);
        } catch (const std::bad_alloc&) {
            found = kWriterLooks;
        }
        if (just) {
            look.size = static_cast<quint32>(size);
            pageDigest(bytes.data(), static_cast<size_t>(size), folder, look.digest);
            found = kLooked;
        }
        ::close(fd);
    }
    state.store(found, std::memory_order_release);
}

PageWritten replaceFile(const QString& path, const QByteArray& bytes, PageFile existing,
                        const NewFileRights* rights, const PageFolder* folder, PageLook* look) {
    // Written beside the old page and put in its place when complete, so a failure never
    // leaves half a page. No flush to the disk for each of thousands of pages: the page is
    // replaced only with a complete new one. Plain system calls: a pass writes thousands of
    // pages, and the file classes cost as much again as the writing. A temporary file is
    // locked while it has a name, so a later run can tell a leftover of a program that died
    // from a page another program is writing.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    int held = -1; // the page being replaced, see below
    bool inPlace = false;
    // What a new page gets; a page replaced keeps its own (one look at it, where the rename
    // needs it open anyway, and a call only where it differs).
    NewFileRights own;
    if (!rights) {
        const qsizetype slash = target.lastIndexOf('/');
        own = newFileRights(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash));
        rights = &own;
    }
    // What the new page has: a page replaced keeps its rights from before its first byte on
    // (nobody who may not read the old page may read the new one under its temporary name).
    NewFileRights made = *rights;
    auto keepReplaced = [&] {
        struct stat old {};
        // A page with a second name passes nothing on (see finalRights).
        if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid() &&
            old.st_nlink == 1)
            made = finalRights(QByteArray(), 0666, &old, target);
    };
    auto fail = [&](int error) {
        if (!temporary.isEmpty()) ::unlink(temporary.constData());
        if (held >= 0) ::close(held);
        throw TreePageError(cannotWriteText(path, error));
    };
    // The way of a page that is there: under a temporary name, then renamed over it. fd holds
    // the complete new page under temporary.
    auto renameOver = [&](int fd) {
        // The old page stays open (not followed, whatever it is) until the rename is done: the
        // file system then frees its blocks when it is closed, not inside the rename, where
        // every other page of the folder waits. The new page's write-out starts before the
        // rename, which would otherwise start it under the same wait.
        held = ::open(target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat old {};
        if (held >= 0 && ::fstat(held, &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid())
            keepRightsOf(fd, old, rightsOf(held), &made);
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (::rename(temporary.constData(), target.constData()) != 0) {
            const int error = errno;
            // Another account's page in a sticky folder, which the user may write but not
            // replace: written over where it stands, and the pass says so.
            if ((error == EPERM || error == EACCES) && writeOverInPlace(fd, target)) {
                ::unlink(temporary.constData());
                inPlace = true;
            } else {
                ::close(fd);
                fail(error);
            }
        }
        temporary.clear();
        if (held >= 0) ::close(held);
        held = -1;
        if (::close(fd) != 0) fail(errno);
    };
    auto written = [&](int fd) {
        if (const int error = writeAll(fd, bytes)) {
            ::close(fd);
            fail(error);
        }
    };
    // The named way: a locked temporary file beside the page, renamed over it. Renamed before
    // the descriptor (and with it the lock) goes: no cleanup can take the file in between.
    auto namedWay = [&] {
        keepReplaced();
        const int fd = createLockedTemporary(target, &temporary, 0666, QByteArray(), &made);
        if (fd < 0) {
            const int error = errno;
            temporary.clear();
            fail(error);
        }
        written(fd);
        renameOver(fd);
    };
    const auto outcome = [&] { return inPlace ? PageWritten::InPlace : PageWritten::Replaced; };
    // Known from the folder's listing to be there: no try at naming the page first. After a
    // small change nearly every page of a pass comes out as it was, and reading it costs a
    // fraction of replacing it.
    if (existing == PageFile::Listed) {
        const Looked looked = lookedAhead(look, bytes, folder);
        if (looked == Looked::Same || (looked == Looked::Unknown && holdsBytes(target, bytes, folder)))
            return PageWritten::Unchanged;
        namedWay();
        return outcome();
    }
    // Where the file system allows, the new page is written without a name and named once
    // complete: a new page then costs the folder one entry, not a temporary one and a rename.
    const int unnamed = createUnnamedTemporary(target);
    if (unnamed >= 0) {
        written(unnamed);
        if (nameUnnamedTemporary(unnamed, target)) {
            if (::close(unnamed) != 0) fail(errno);
            return PageWritten::Replaced;
        }
        if (errno == EEXIST) {
            if (holdsBytes(target, bytes, folder)) {
                ::close(unnamed);
                return PageWritten::Unchanged;
            }
            // A page is there: the new one gets its rights and a temporary name and is renamed
            // over it.
            keepReplaced();
            giveRights(unnamed, made);
            if (!nameUnnamedAsTemporary(unnamed, target, &temporary)) {
                const int error = errno;
                temporary.clear();
                ::close(unnamed);
                fail(error);
            }
            renameOver(unnamed);
            return outcome();
        }
        const int error = errno;
        ::close(unnamed);
        // Without the process's view of its files the page takes the named way below.
        if (error != ENOENT) fail(error);
    }
    namedWay();
    return outcome();
}

QString bibleAnchor(const QString& sourceRef) {
    QString anchor = sourceRef;
    anchor.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Only the last blank separates book and chapter: a book name may hold blanks itself.
    const qsizetype blank = anchor.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) anchor.replace(blank, 1, QStringLiteral(".htm#"));
    return anchor;
}

PageWritten writeTreePage(const TreePage& tree, const QString& path, PageFile existing,
                          const NewFileRights* rights, const PageFolder* folder, PageLook* look) {
    const bool makeHtml = tree.settings.MakeHTML;
    PageText page;
    if (makeHtml) writeHead(page, tree.person(tree.keys.at(3, tree.subjectColumn)));
    page.line("<table border=0 cellpadding=0 cellspacing=0>");
    for (int r = 1; r <= tree.settings.MaxRows; ++r) {
        page.line("<tr align=center valign=top>");
        for (qint32 c = 1; c <= tree.columns; ++c)
            writePersonCell(page, tree, r, c, makeHtml);
        page.line("</tr>");
        page.line("<tr align=center valign=center>");
        for (qint32 c = 1; c <= tree.columns; ++c) {
            page << "<td>" << connectorBytes(tree.connectors.at(r, c)) << "</td>";
            page.end();
        }
        page.line("</tr>");
    }
    page.line("</table>");
    if (makeHtml) {
        page.line("</center>");
        page.line("</BODY>");
        page.line("</HTML>");
    }

    return replaceFile(path, page.bytes(), existing, rights, folder, look);
}

} // namespace kivra
