#pragma once

// The family-tree generator: the HTML page of one person (grandfather, his children, the
// father's children with the person among them, and the person's descendants), or of every
// person marked for a page. Its steps are in prgStammbaumSteps.h, the values they hand on in
// prgStammbaumTypes.h.

#include "familytree/prgStammbaumTypes.h"

#include <QStringList>
#include <functional>

namespace kivra {

class TreeReader;

// Builds and writes the page of one person and, with show, opens it. depth is the person's
// KIVRATIEFE (0 when blank). Key 0 does nothing. A failure is logged and shown; nothing
// half-written replaces an existing page.
void makeTree(qint32 key, int depth, bool show);
// The pages of all marked persons (or of all persons), with the progress log; a page that
// could not be written is named again at the end.
void makeAllTrees();

// The pass of makeAllTrees without its window: each person's line and each failure go to
// report (when given; failures otherwise to the general log), the lines of many pages at once.
struct TreePass {
    bool anyPerson = false;
    QString firstPage;  // the page of the table's first row
    QStringList failed; // the persons whose page was not written, as the log names them
    QString stoppedAt;  // stopped (by the user or the program's end): from here on no page written
    // Pages written (new or replaced), and pages left as they stood because they already held
    // what the pass made of them; each page once, however many persons share its key.
    qint64 pagesWritten = 0;
    qint64 pagesLeft = 0;
    size_t familyBytes = 0;     // the persons' fathers and children held for the pass
    size_t heldRecordBytes = 0; // the cell records of the persons on the pages, each held once
    size_t listedBytes = 0;     // the pages the folder listed, with what a look ahead found of each
    // What the pass's own thread spent reading the records of the persons on the pages: the
    // records its batches asked for, those not held from the batches before (read from the
    // database), and its time on a CPU for them. For the benchmark, which weighs that thread.
    qint64 recordsAsked = 0;
    qint64 recordsRead = 0;
    double recordSeconds = 0;
};
// stop, when given, is asked between batches of pages: true stops the pass.
TreePass writeAllTreePages(const std::function<void(const QStringList&)>& report,
                           const std::function<bool()>& stop = {});
// The pass's last line before its end: "12 Seiten geschrieben, 1 Seite unverändert gelassen."
QString treePassCountText(const TreePass& pass);
void showFirstTreePage();
void showBibleIndex();

// The path of a person's page: "%BASEDIR%/Stammbaum/kiv00042.htm" (or the fragment in htt/),
// placeholders expanded.
QString treePagePath(qint32 key, bool makeHtml);

// The steps of one page with the settings loaded: the depth rule on the page's copy, then
// build, layout, compaction, connectors and the file at path. Throws dao::DaoError or
// TreePageError.
void makeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader,
                  const QString& path);
// The steps before the file: the page as writeTreePage takes it. Throws dao::DaoError.
TreePage readTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader);
// The steps before the records of the persons: build, layout, compaction, connector pieces.
// From the database, or from the families a pass read.
TreePage shapeTreePage(qint32 key, int depth, const TreeSettings& settings, TreeReader& reader);
TreePage shapeTreePage(qint32 key, int depth, const TreeSettings& settings, const TreeFamilyIndex& families);

} // namespace kivra
