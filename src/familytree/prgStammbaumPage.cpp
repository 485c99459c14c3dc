// The tree page: the laid-out grid as an HTML table, a person row and a line row per
// generation, written in Windows-1252 with CR LF.

#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comProgramInfo.h"
#include "common/comTempFiles.h"
#include "familytree/prgStammbaum.h"
#include "platform/variant/comCodepage.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kivra {

namespace {

const QString kEmptyCell = QStringLiteral("&nbsp;");

// Names, search codes and references come from the users' data: they are shown as text,
// never read as markup.
QString escapeHtml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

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

QString personLink(qint32 key) {
    return QStringLiteral("kiv") + QStringLiteral("%1").arg(key, 5, 10, QLatin1Char('0')) +
           QStringLiteral(".htm");
}

class PageText {
public:
    void line(const QString& text) {
        m_text += text;
        m_text += QStringLiteral("\r\n");
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

void writeHead(PageText& page, const TreePerson& subject) {
    const QString code = escapeHtml(subject.searchCode);
    page.line(QStringLiteral("<HTML>"));
    page.line(QStringLiteral("<HEAD>"));
    // The page's bytes are Windows-1252: said here, a browser that assumes UTF-8 shows the
    // umlauts right.
    page.line(
        QStringLiteral("   <META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>"));
    page.line(QStringLiteral("   <TITLE>Stammbaum '") + code + QStringLiteral("'</TITLE>"));
    page.line(QStringLiteral("   <META NAME='AUTHOR' CONTENT='") + escapeHtml(programTitle) +
              QStringLiteral("'>"));
    page.line(QStringLiteral("<STYLE>"));
    page.line(QStringLiteral("<!--"));
    page.line(QStringLiteral("   a:hover { color:#A28484; }"));
    page.line(QStringLiteral("   #nav { text-decoration:underline; }"));
    page.line(QStringLiteral("   #quelle { text-decoration:none; font-size:7pt; color:#999999; }"));
    page.line(
        QStringLiteral("   td.standard { font-family: Verdana,Arial; font-size:10pt; color:#800000; }"));
    page.line(QStringLiteral("   td.baum { font-family: Arial; font-size:8pt; color:#800000; }"));
    // A name wider than the wide line piece wraps inside its cell (a name without blanks at any
    // character), so the cell never outgrows the pieces under it and the lines keep joining.
    page.line(QStringLiteral("   td.baum { max-width:128px; overflow-wrap:anywhere; }"));
    page.line(QStringLiteral(
        "   .ich { font-family: Arial; font-size:8pt; color:#dd0000; text-decoration:overline; }"));
    page.line(QStringLiteral("-->"));
    page.line(QStringLiteral("</STYLE>"));
    page.line(QStringLiteral("</HEAD>"));
    page.line(QStringLiteral(
        "<BODY TEXT='#000000' BGCOLOR='#FFFFFF' LINK='#B80000' VLINK='#B80000' ALINK='#A28484'>"));
    page.line(QStringLiteral("<center>"));
    page.line(QStringLiteral("<FONT FACE=\"Verdana,Arial,Helvetica\" SIZE=\"3\" COLOR=\"#800000\">"));
    page.line(QStringLiteral("Stammbaum '") + code + QStringLiteral("'"));
    page.line(QStringLiteral("</FONT>"));
    page.line(QStringLiteral("<P>"));
}

QString sourceLine(const TreePerson& rec, bool makeHtml) {
    const QString shown = escapeHtml(rec.sourceRef);
    if (makeHtml)
        return QStringLiteral("<a id='quelle' href=\"../Bibeltext/") + escapeHtml(anchorLink(rec.sourceRef)) +
               QStringLiteral("\" target=\"Bibel\">") + shown + QStringLiteral("</a></td>");
    return QStringLiteral("<a id='quelle' href=\"javascript:Quelle('../bibeltxt/") +
           escapeScriptString(anchorLink(rec.sourceRef)) + QStringLiteral("')\">") + shown +
           QStringLiteral("</a></td>");
}

QString keyLine(const TreePerson& rec) {
    return QStringLiteral("<a id='quelle' href='") + personLink(rec.key) + QStringLiteral("'>") +
           QString::number(rec.key) + QStringLiteral("</a></td>");
}

void writePersonCell(PageText& page, const TreePage& tree, int row, qint32 column, bool makeHtml) {
    const TreePerson& rec = tree.person(tree.keys.at(row, column));
    if (rec.displayName == kEmptyCell) {
        page.line(QStringLiteral("<td class='baum'>&nbsp;</td>"));
        return;
    }
    const QString name = escapeHtml(rec.displayName);
    const QString link = personLink(rec.key);
    if (row == 3 && column == tree.subjectColumn) {
        page.line(QStringLiteral("<td class='baum'><font class='ich'>") + name +
                  QStringLiteral("</font><br>"));
        page.line(debugMode ? keyLine(rec) : sourceLine(rec, makeHtml));
        return;
    }
    if (debugMode || !rec.sourceRef.isEmpty()) {
        if (rec.hasPage)
            page.line(QStringLiteral("<td class='baum'><a id='nav' href='") + link + QStringLiteral("'>") +
                      name + QStringLiteral("</a><br>"));
        else
            page.line(QStringLiteral("<td class='baum'>") + name + QStringLiteral("<br>"));
        page.line(debugMode ? keyLine(rec) : sourceLine(rec, makeHtml));
        return;
    }
    if (rec.hasPage)
        page.line(QStringLiteral("<td class='baum'><a id='nav' href='") + link + QStringLiteral("'>") + name +
                  QStringLiteral("</a></td>"));
    else
        page.line(QStringLiteral("<td class='baum'>") + name + QStringLiteral("</td>"));
}

} // namespace

void replaceFile(const QString& path, const QByteArray& bytes) {
    // Written beside the old page and renamed over it when complete, so a failure never
    // leaves half a page. No flush to the disk for each of thousands of pages: the rename
    // replaces the old page only with a complete new one. Plain system calls: a pass writes
    // thousands of pages, and the file classes cost as much again as the writing. The
    // temporary file is locked while it is written, so a later run can tell a leftover of a
    // program that died from a page another program is writing.
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    auto fail = [&](int error) {
        if (!temporary.isEmpty()) ::unlink(temporary.constData());
        throw TreePageError(msgText(QStringLiteral("Die Datei '$0' kann nicht geschrieben werden: $1"),
                                    {path, QString::fromLocal8Bit(std::strerror(error))}));
    };
    const int fd = createLockedTemporary(target, &temporary);
    if (fd < 0) {
        const int error = errno;
        temporary.clear();
        fail(error);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(error);
        }
        done += n;
    }
    // Renamed before the descriptor (and with it the lock) goes: no cleanup can take the file
    // in between.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    if (::close(fd) != 0) fail(errno);
}

QString bibleAnchor(const QString& sourceRef) {
    QString anchor = sourceRef;
    anchor.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Only the last blank separates book and chapter: a book name may hold blanks itself.
    const qsizetype blank = anchor.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) anchor.replace(blank, 1, QStringLiteral(".htm#"));
    return anchor;
}

void writeTreePage(const TreePage& tree, const QString& path) {
    const bool makeHtml = tree.settings.MakeHTML;
    PageText page;
    if (makeHtml) writeHead(page, tree.person(tree.keys.at(3, tree.subjectColumn)));
    page.line(QStringLiteral("<table border=0 cellpadding=0 cellspacing=0>"));
    for (int r = 1; r <= tree.settings.MaxRows; ++r) {
        page.line(QStringLiteral("<tr align=center valign=top>"));
        for (qint32 c = 1; c <= tree.columns; ++c)
            writePersonCell(page, tree, r, c, makeHtml);
        page.line(QStringLiteral("</tr>"));
        page.line(QStringLiteral("<tr align=center valign=center>"));
        for (qint32 c = 1; c <= tree.columns; ++c)
            page.line(QStringLiteral("<td>") + connectorImage(tree.connectors.at(r, c)) +
                      QStringLiteral("</td>"));
        page.line(QStringLiteral("</tr>"));
    }
    page.line(QStringLiteral("</table>"));
    if (makeHtml) {
        page.line(QStringLiteral("</center>"));
        page.line(QStringLiteral("</BODY>"));
        page.line(QStringLiteral("</HTML>"));
    }

    replaceFile(path, toWindows1252(page.text(), Unmappable::HtmlReference));
}

} // namespace kivra
