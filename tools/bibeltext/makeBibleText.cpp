// Writes the Bible-text pages the tree pages link to: one page per book, named by the short
// name a source reference uses ("1 Mo.htm", "Röm.htm"), with an anchor "<chapter>_<verse>"
// per verse, and Index.htm listing the books with their chapters.
//
//   makeBibleText <books.tsv> <verses.tsv.gz> <output folder>
//
// books.tsv: book number, short name, long name (a header line first). The verses: book
// number, long name, chapter, verse, text, UTF-8, gzip-compressed. Exits non-zero with a
// message naming the file and line on any input it cannot use, so a broken input fails the
// build instead of delivering half a Bible.

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Book numbers up to and including this one go under "Altes Testament" in the index: 39 is the
// last there and 40 the first under "Neues Testament". The split goes by number alone, so it holds
// only while the book list keeps that order.
constexpr int kOldTestamentBooks = 39;
// Compared with Book::number, so it depends on the position in the book list, not on the book's
// name.
constexpr int kPsalms = 19;
const char* const kCredit = "Elberfelder Bibel 1905 (unrevidiert), gemeinfrei";

struct Verse {
    int chapter = 0;
    int verse = 0;
    std::string text;
};

// number is the 1-based position in the book list: readVerses finds book n at index n - 1. verses
// stays empty after readBooks; readVerses fills and sorts it, and the page writers rely on that
// order.
struct Book {
    int number = 0;
    std::string shortName;
    std::string longName;
    std::vector<Verse> verses;
};

// The exception ends up in main, which prints the message and returns 1. Because this never
// returns, callers can go on after a failed check as if the value were good.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Keeps empty fields, so the callers' field counts are exact: "a", tab, "b", tab gives three
// fields, the last one empty, and an empty line gives one empty field.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // Without a further tab, tab is npos and the count becomes huge; substr cuts it off at the
        // end of the line, which yields the last field.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Accepts plain digits from 1 to 999999. Signs, blanks and zero are refused, and the limit of six
// characters keeps std::stoi from overflowing. writeBook counts on chapters never being 0.
int toNumber(const std::string& text, const std::string& where) {
    if (text.empty() || text.size() > 6 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        fail(where, "'" + text + "' is not a number");
    const int n = std::stoi(text);
    if (n < 1) fail(where, "'" + text + "' is not a positive number");
    return n;
}

// Both inputs are read as raw bytes, so a line from a CRLF file still carries its carriage return;
// left in place it would become part of the last field.
std::string chomp(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::vector<Book> readBooks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, std::strerror(errno));
    std::vector<Book> books;
    std::string line;
    // Counts blank lines and the header too, so that the number in a message matches the line in
    // an editor.
    for (int number = 1; std::getline(in, line); ++number) {
        line = chomp(line);
        if (number == 1 || line.empty()) continue; // the header
        const std::string where = path + ":" + std::to_string(number);
        const auto fields = splitTabs(line);
        if (fields.size() != 3) fail(where, "expected book number, short name and long name");
        Book book;
        book.number = toNumber(fields[0], where);
        book.shortName = fields[1];
        book.longName = fields[2];
        // The short name becomes a file name in the pages' folder and nothing else.
        if (book.shortName.empty() || book.shortName.front() == '.' ||
            book.shortName.find_first_of("/\\") != std::string::npos || book.longName.empty())
            fail(where, "unusable book name '" + book.shortName + "'");
        // Gaps, repeats and swapped lines all stop here: with two books read, only number 3 is
        // accepted. This makes books[book - 1] in readVerses the right entry.
        if (book.number != static_cast<int>(books.size()) + 1)
            fail(where, "books must be numbered 1, 2, 3 ... in order");
        books.push_back(std::move(book));
    }
    if (books.empty()) fail(path, "no books");
    return books;
}

// Adds the verses to the books already read, then sorts and checks each book. Lines may come in
// any order, but every book needs at least one verse and no verse may occur twice.
void readVerses(const std::string& path, std::vector<Book>& books) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in) fail(path, std::strerror(errno));
    std::string line;
    char buffer[8192];
    int number = 0;
    // Handles the one complete line gathered in line and leaves it empty for the next. A blank
    // line is already empty after chomp, so the early return needs no clear.
    auto take = [&] {
        ++number;
        line = chomp(line);
        if (line.empty()) return;
        const std::string where = path + ":" + std::to_string(number);
        const auto fields = splitTabs(line);
        if (fields.size() != 5) fail(where, "expected book, long name, chapter, verse and text");
        const int book = toNumber(fields[0], where);
        // toNumber has ruled out 0, so this upper bound is all the index below still needs. The
        // long name in fields[1] is not compared with the book list.
        if (book > static_cast<int>(books.size()))
            fail(where, "book " + fields[0] + " is not in the book list");
        books[book - 1].verses.push_back({toNumber(fields[2], where), toNumber(fields[3], where), fields[4]});
        line.clear();
    };
    // gzgets delivers at most 8191 characters at a time, so a longer line arrives in pieces. They
    // are joined until one ends in a newline, and only then is the line taken.
    while (gzgets(in, buffer, sizeof buffer)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') take();
    }
    // gzgets returns null both at the end and on an error; only gzerror tells them apart.
    int error = Z_OK;
    const char* message = gzerror(in, &error);
    const bool broken = error != Z_OK && error != Z_STREAM_END;
    // Copied before gzclose, since the message text belongs to the open file.
    const std::string reason = broken ? message : "";
    gzclose(in);
    if (broken) fail(path, reason);
    // The last line may lack its newline. This has to follow the error check, or the torn end of a
    // damaged file could be taken for a verse.
    if (!line.empty()) take();

    for (Book& book : books) {
        if (book.verses.empty()) fail(path, "no verses for " + book.shortName);
        std::stable_sort(book.verses.begin(), book.verses.end(), [](const Verse& a, const Verse& b) {
            return a.chapter != b.chapter ? a.chapter < b.chapter : a.verse < b.verse;
        });
        // After sorting, equal chapter and verse pairs are neighbours, so comparing each verse
        // with the one before finds every repeat. A repeat would also give two paragraphs the same
        // anchor.
        for (size_t i = 1; i < book.verses.size(); ++i)
            if (book.verses[i].chapter == book.verses[i - 1].chapter &&
                book.verses[i].verse == book.verses[i - 1].verse)
                fail(path, "verse " + book.shortName + " " + std::to_string(book.verses[i].chapter) + "," +
                               std::to_string(book.verses[i].verse) + " twice");
    }
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. The bytes
// of multi-byte UTF-8 characters never equal one of the five cases and pass through unchanged.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A file name as it stands in a link: every byte outside the unreserved characters
// percent-encoded, so the link reads the same whatever character set the page is read in.
std::string linkName(const std::string& fileName) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : fileName) {
        // Plain char may be signed; without the cast a byte above 127 could give a negative index
        // into hex.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '.' || u == '_' || u == '~') {
            out += c;
        } else {
            // In UTF-8 "ö" is the bytes C3 B6, so "Röm.htm" becomes "R%C3%B6m.htm", and "1 Mo.htm"
            // becomes "1%20Mo.htm".
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// Compares only with the last chapter added, so it needs the order made by readVerses: chapters 1,
// 1, 2 give 1, 2, while 1, 2, 1 would list 1 twice.
std::vector<int> chaptersOf(const Book& book) {
    std::vector<int> chapters;
    for (const Verse& v : book.verses)
        if (chapters.empty() || chapters.back() != v.chapter) chapters.push_back(v.chapter);
    return chapters;
}

// The top margins keep the headings and the verse a link lands on clear of the internal
// browser's back and forward buttons, which lie over the page's top left corner.
void writeHead(std::ostream& out, const std::string& title) {
    out << "<!DOCTYPE html>\n"
           "<html lang=\"de\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<title>"
        << escapeHtml(title)
        << "</title>\n"
           "<style>\n"
           "body { font-family: Verdana,Arial,sans-serif; font-size:10pt; color:#000000; "
           "background:#FFFFFF; margin:2.5em 2em 1em 2em; }\n"
           "h1, h2 { color:#800000; font-weight:normal; }\n"
           "h1 { font-size:14pt; } h2 { font-size:11pt; margin:1.5em 0 0.5em 0; }\n"
           "a { color:#B80000; } a:hover { color:#A28484; }\n"
           "p { margin:0.2em 0; }\n"
           "sup { color:#800000; font-size:7pt; }\n"
           ":target { background:#F6E7C8; }\n"
           "[id] { scroll-margin-top:2.5em; }\n"
           ".kapitel a { margin-right:0.5em; }\n"
           "td { vertical-align:top; padding:0.2em 1em 0.2em 0; }\n"
           ".hinweis, .quelle { font-size:8pt; color:#666666; }\n"
           ".quelle { margin-top:2em; }\n"
           "</style>\n"
           "</head>\n"
           "<body>\n";
}

// Closes the body and html elements that writeHead leaves open. kCredit goes out unescaped, so it
// must not contain HTML special characters.
void writeFoot(std::ostream& out) {
    out << "<p class=\"quelle\">" << kCredit << "</p>\n</body>\n</html>\n";
}

// An empty page gives links within the same page, such as "#5"; the index passes a name already
// encoded by linkName, giving "1%20Mo.htm#5". The targets are the chapter headings' ids in
// writeBook.
void writeChapterLinks(std::ostream& out, const Book& book, const std::string& page) {
    for (const int chapter : chaptersOf(book))
        out << "<a href=\"" << page << '#' << chapter << "\">" << chapter << "</a> ";
}

std::string chapterHeading(const Book& book, int chapter) {
    return (book.number == kPsalms ? "Psalm " : "Kapitel ") + std::to_string(chapter);
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a full disk shows up before the check. A failed open leaves
    // the stream in a failed state as well, so the one check covers opening, writing and closing.
    out.close();
    if (!out) fail(path, std::string("cannot be written: ") + std::strerror(errno));
}

void writeBook(const std::string& folder, const Book& book) {
    std::ostringstream out;
    writeHead(out, book.longName);
    out << "<p><a href=\"Index.htm\">Inhaltsverzeichnis</a></p>\n";
    out << "<h1>" << escapeHtml(book.longName) << "</h1>\n";
    out << "<p class=\"kapitel\">";
    writeChapterLinks(out, book, "");
    out << "</p>\n";
    // Chapters start at 1, so the first verse always differs from 0 and gets a heading before it.
    int chapter = 0;
    for (const Verse& v : book.verses) {
        if (v.chapter != chapter) {
            chapter = v.chapter;
            out << "<h2 id=\"" << chapter << "\">" << chapterHeading(book, chapter) << "</h2>\n";
        }
        out << "<p id=\"" << v.chapter << '_' << v.verse << "\"><sup>" << v.verse << "</sup> "
            << escapeHtml(v.text) << "</p>\n";
    }
    writeFoot(out);
    // The file gets the plain short name, while links to it use the encoded form, which a browser
    // decodes again.
    writeFile(folder + "/" + book.shortName + ".htm", out.str());
}

void writeIndex(const std::string& folder, const std::vector<Book>& books) {
    std::ostringstream out;
    writeHead(out, "Bibeltext");
    out << "<h1>Bibeltext</h1>\n"
           "<p>Die Quellenangaben der Stammb&auml;ume f&uuml;hren auf diese Seiten, "
           "zum Beispiel &bdquo;1 Mo 5.3&ldquo; auf Kapitel 5, Vers 3 des ersten Buches Mose.</p>\n"
           "<p class=\"hinweis\">Die Verse sind nach der englischen Z&auml;hlung nummeriert; an einigen "
           "Stellen (etwa 1 Chr 5/6, Joel 3/4, Mal 3/4 und bei den Psalm&uuml;berschriften) z&auml;hlen "
           "deutsche Ausgaben anders.</p>\n";
    // Goes through the whole list twice, once per table, and skips the books of the other part.
    for (const bool oldTestament : {true, false}) {
        out << "<h2>" << (oldTestament ? "Altes Testament" : "Neues Testament") << "</h2>\n<table>\n";
        for (const Book& book : books) {
            if ((book.number <= kOldTestamentBooks) != oldTestament) continue;
            const std::string page = linkName(book.shortName + ".htm");
            out << "<tr><td><a href=\"" << page << "\">" << escapeHtml(book.longName)
                << "</a></td><td class=\"kapitel\">";
            writeChapterLinks(out, book, page);
            out << "</td></tr>\n";
        }
        out << "</table>\n";
    }
    writeFoot(out);
    writeFile(folder + "/Index.htm", out.str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <books.tsv> <verses.tsv.gz> <output folder>\n", argv[0]);
        return 2;
    }
    try {
        std::vector<Book> books = readBooks(argv[1]);
        // Both inputs are read and checked in full before the output folder is touched, so
        // unusable input leaves existing pages as they were.
        readVerses(argv[2], books);
        std::error_code error;
        // A folder that already exists is no error here, so the tool can be run again over its
        // earlier output.
        std::filesystem::create_directories(argv[3], error);
        if (error) fail(argv[3], error.message());
        for (const Book& book : books)
            writeBook(argv[3], book);
        writeIndex(argv[3], books);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makeBibleText: %s\n", e.what());
        return 1;
    }
    return 0;
}
