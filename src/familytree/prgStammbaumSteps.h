#pragma once

// The steps of the family-tree generator. A page is made in fixed steps on one TreePage
// value: build the generation grid, lay it out, compact it, compute the connector pieces,
// write the file.

#include "familytree/prgStammbaumTypes.h"
#include "platform/variant/comWholeFile.h"

#include <QByteArray>
#include <functional>

namespace kivra {

namespace dao {
class Recordset;
class RowView;
} // namespace dao

// ---- settings ---------------------------------------------------------------------------

// Reads the eight settings; a blank numeric one is written back with its default.
TreeSettings loadTreeSettings();

// The leading number of a setting's text ("12 Zeilen" 12, "abc" 0), rounded half to even and
// held to the 16-bit range.
qint16 treeSettingNumber(const QString& text);

// Applies a person's depth to the row limits: a depth of 5 or more sets both, then MinRows is
// at least 4, MaxRows at least 5 and at most maxTreeGenerations, and MinRows at most MaxRows.
void applyTreeDepth(TreeSettings& settings, int depth);

// ---- reading the persons ----------------------------------------------------------------

// The reads of the generator on mandantDatabase. Each person's record and children are read
// once for the reader's lifetime: a page's reader lives for the page. A pass reads the
// families once (readFamilies) and the records batch by batch (readPersons), on its own thread.
class TreeReader {
public:
    // Children are followed through the keys the settings name.
    explicit TreeReader(const TreeSettings& settings);

    // VKEY of the person; 0 when it is Null or the person does not exist.
    qint32 fatherKey(qint32 key);
    // The children of the person (by birthday), held as long as the reader lives.
    TreeChildren children(qint32 key);
    // The cell record of the person; that of key 0 when the person does not exist.
    const TreePerson& person(qint32 key);

    // For a pass: every person's father and children, read in one statement over the whole
    // table (in slices of its rows), so that no page asks the database for them. turn, when
    // given, is called between the slices and between the steps after them: a pass on the
    // window's thread gives the window its turn there, seconds of reading for a large table.
    // stop, when given, is looked at after each slice of rows (the last one too, before the steps
    // over all of them): once it says yes the read ends there, and the families it returns are
    // not whole (whole() is false) and know nobody.
    TreeFamilyIndex readFamilies(const std::function<void()>& turn = {},
                                 const std::function<bool()>& stop = {}) const;
    // For a pass: the records of keys, read in few statements, each person's record once for
    // the reader's lifetime (a person stands on the pages of every family around him, which a
    // pass makes far apart as often as close together). The records, shared by the batch's
    // pages. With families held (holdRecordsBy), a person's record is kept compactly by his
    // place in them and the batch reads it there, as long as the reader lives; without, by key.
    std::shared_ptr<const TreeRecordBatch> readPersons(RoomVector<qint32> keys);
    // The families whose persons readPersons will be asked for; they must outlive the reader's
    // reads.
    void holdRecordsBy(const TreeFamilyIndex& families);
    // For a pass that makes a page for every person: the record of every person of the families
    // held at once, read in the table's order with the families (in their read transaction),
    // rather than by key batch by batch, scattered over the table. turn as for readFamilies; stop
    // is looked at before each further slice, and once it says yes the read ends there: false
    // (the records held so far stay held), else true.
    bool holdEveryRecord(const std::function<void()>& turn = {}, const std::function<bool()>& stop = {});
    // The bytes the records held for readPersons take.
    size_t heldRecordBytes() const;
    // The records readPersons was asked for, and those of them it read from the database.
    qint64 recordsAsked() const { return m_recordsAsked; }
    qint64 recordsRead() const { return m_recordsRead; }

private:
    TreeSettings m_settings;
    QString m_childrenSql; // empty when children are not followed at all
    std::unordered_map<qint32, qint32> m_fathers;
    std::unordered_map<qint32, std::vector<qint32>> m_children;
    TreeRecords m_persons;
    // The records readPersons read, each once: by the person's place in the families held, in
    // place for the pages; persons the families do not know (a key pointing to nobody, or no
    // families held) whole by key.
    TreeHeldRecords m_held;
    TreeRecords m_heldByKey;
    RoomVector<quint64> m_askedNow; // a bit for each place of the families, within readPersons
    qint64 m_recordsAsked = 0;
    qint64 m_recordsRead = 0;
};

// A cell of a row the pass reads: a key as keyFromStored takes it, a yes/no as CBoolErrorless
// does; a number stored as such without a Variant between (a pass reads hundreds of thousands).
std::optional<qint32> storedKeyOf(const dao::RowView& row, int column);
// A whole number stored as such within 32 bits, in a column that reads numbers as numbers (the
// common key or depth); none for anything else.
std::optional<qint32> storedWhole(const dao::RowView& row, int column);
bool storedYes(const dao::RowView& row, int column);

// The cell record of the current row of a recordset holding SUCHCODE, WEBNAME, GESCHLECHT,
// QUELLE and KIVRAUM in this order from column first.
TreePerson treePersonOf(const std::shared_ptr<dao::Recordset>& rs, qint32 key, int first);

// ---- the steps of a page ----------------------------------------------------------------

// Fills the grids for the subject: from the database, or from the families a pass read.
void buildTreeGrid(TreePage& page, qint32 key, TreeReader& reader);
void buildTreeGrid(TreePage& page, qint32 key, const TreeFamilyIndex& families);
void layoutTreeGrid(TreePage& page);
void compactTreeGrid(TreePage& page);
// The line pieces; reads whether the persons of the last row have children, and the records
// of every person on the page.
void computeConnectors(TreePage& page, TreeReader& reader);
// The two halves of computeConnectors: the pieces (reading only which persons have children),
// then the records of the persons on the page, which widen the columns of long texts.
void computeConnectorPieces(TreePage& page, TreeReader& reader);
void computeConnectorPieces(TreePage& page, const TreeFamilyIndex& families);
void widenConnectors(TreePage& page, TreeReader& reader);
// The same with records read for a whole batch of pages.
void widenConnectors(TreePage& page, std::shared_ptr<const TreeRecordBatch> records);
void computeAncestorConnectors(TreePage& page, qint32 row, qint32 column);
// The image element of a connector code ("" for none); codes from 99 on are the wide pieces.
QString connectorImage(qint32 code);

// What the caller knows of the file at path: a pass lists the folder of its pages once.
// Either way an existing file is replaced whole and a link or folder in its place never
// followed; Listed only saves the try at naming a new page first.
enum class PageFile { Unknown, Listed };

// What a pass finds once of the folder of its pages: a descriptor of it, through which a listed
// page is looked at by its name without walking its path for every page, and the account the
// pass runs as.
struct PageFolder {
    int fd = -1;
    unsigned user = 0;
    // The keys of the digests a look ahead takes of a page's bytes, drawn anew for every pass:
    // other bytes with the digest of a page cannot be made without them.
    quint64 digestKeys[2] = {0, 0};
};

// A listed page looked at before it is written, by threads that have nothing else to do while
// the pass reads the families: whether it is a file the pass may leave as it stands (see
// replaceFile), and if so its size and a digest of its bytes, against which the page made later
// is held. Each page is looked at once, by whichever thread comes first; zero-filled, nobody
// has looked yet. The fields are read and written only through lookAheadAtPage and replaceFile.
struct PageLook {
    quint8 state = 0;
    quint32 size = 0;
    quint64 digest[2] = {0, 0};
};
// Looks at the page called name in folder, unless a thread took it before.
void lookAheadAtPage(PageLook& look, const char* name, const PageFolder& folder);

// What became of a page's file.
enum class PageWritten {
    Replaced,  // written new, or renamed over the one before
    InPlace,   // another account's page written over where it stands (see replaceFile)
    Unchanged, // the user's own page already held these bytes and was left as it stands
};

// Writes the page (or fragment) to path, replacing an existing file only once the new one is
// complete.
// rights: what a new file gets in the pages' folder, taken once by a pass; without, asked here.
// folder: the pass's folder of the pages, path's folder; look: what a look ahead found of the
// listed page there.
PageWritten writeTreePage(const TreePage& page, const QString& path, PageFile existing = PageFile::Unknown,
                          const NewFileRights* rights = nullptr, const PageFolder* folder = nullptr,
                          PageLook* look = nullptr);
// Replaces the file at path by one holding bytes: written under a temporary name beside it
// and renamed over it once complete. A new page gets the rights of a new file; a page of the
// user's that is replaced keeps its rights and group. Another account's page that the user may
// write but not replace (a sticky folder) is written over where it stands. A plain file of the
// user's that already holds bytes is left alone (nothing written, its time kept): as a look
// ahead found it when there was one, else as it is now. Throws TreePageError.
PageWritten replaceFile(const QString& path, const QByteArray& bytes, PageFile existing = PageFile::Unknown,
                        const NewFileRights* rights = nullptr, const PageFolder* folder = nullptr,
                        PageLook* look = nullptr);
// "Gen 5.3" -> "Gen.htm#5_3": the last blank separates book and chapter.
QString bibleAnchor(const QString& sourceRef);

// In debug mode: the key grid as an HTML table, "kivra" + stage + ".htm" in the program's
// temporary folder, opened with the desktop.
void dumpTreeGrid(const TreePage& page, qint16 stage);
QString treeDumpFolder();

} // namespace kivra
