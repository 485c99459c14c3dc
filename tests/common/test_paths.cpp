/*
 * Checks path splitting and file name cleaning as plain text conversions, each driven by a table
 * of inputs and expected results. The tests hand a function and its rows to one shared helper and
 * keep no state between them.
 */
#include "common/comFunctions.h"

#include <gtest/gtest.h>

using namespace kivra;

namespace {
struct Case {
    const char* in;
    const char* out;
};
// A mismatch does not stop the loop, so the printed input tells which row failed. Null and empty
// results compare equal here.
void expectAll(QString (*fn)(const QString&), std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(fn(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << "input: " << c.in;
}
} // namespace

TEST(PathTexts, GetFolderTakesBothSeparators) {
    // Only a dot in the last part marks a file: "C:\a.b\c" comes back whole.
    expectAll(GetFolder, {
                             {"C:\\a\\b.txt", "C:\\a"},
                             {"/a/b.txt", "/a"},
                             {"C:\\b.txt", "C:"},
                             {"b.txt", ""},
                             {"C:\\a\\b", "C:\\a\\b"},
                             {"C:\\a\\", "C:\\a\\"},
                             {"C:\\a.b\\c", "C:\\a.b\\c"},
                             {"/a.b/c", "/a.b/c"},
                             {"a\\b/c.d", "a\\b"},
                             {"/b.txt", "/"},
                         });
}

TEST(PathTexts, FileNamesAndExtensions) {
    // Here a dot anywhere is enough: "x.y/Briefe" gives "Briefe", while the dotless
    // "C:\Daten\Briefe" gives nothing.
    expectAll(GetFileName, {
                               {"C:\\Daten\\Briefe", ""},
                               {"C:Brief.doc", "Brief.doc"},
                               {"/Daten/Brief.doc", "Brief.doc"},
                               {"a\\b/c.d", "c.d"},
                               {"x.y/Briefe", "Briefe"},
                           });
    expectAll(fileNameOfPath, {{"C:\\a\\b", "b"}, {"/a/b.c", "b.c"}, {"abc", "abc"}, {"/a/", ""}});
    // The last dot cuts even inside a folder name, but a dot at the very start stays.
    expectAll(stripExtension, {
                                  {"C:\\a.b\\file", "C:\\a"},
                                  {"/a.b/file", "/a"},
                                  {"x.tar.gz", "x.tar"},
                                  {".profile", ".profile"},
                                  {"abc", "abc"},
                              });
}

TEST(PathTexts, MakeValidFileName) {
    // Dots before the last one vanish, and separators next to blanks collapse into one blank; a
    // trailing blank survives, as in "Soren ".
    expectAll(MakeValidFileName,
              {
                  {"Brief an Meier/Müller: Rechnung Nr.5.doc", "Brief an Meier Mueller Rechnung Nr5.doc"},
                  {"/Brief.doc", "Brief.doc"},
                  {"a:b", "a b"},
                  {"a ? b", "a b"},
                  {"  Grüße aus Köln", "Gruesse aus Koeln"},
                  {"Nr.12345.doc", "Nr12345.doc"},
                  {"Zeile\nZwei\t3", "Zeile Zwei 3"},
                  {"Ça va, Søren?", "Ça va Soren "},
              });
}
