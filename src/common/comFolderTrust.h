#pragma once

// Whom the program trusts in a folder. Data that names paths (reports, backup sets, documents,
// restore sets) does for the user whatever whoever can change it wrote there: a folder that
// another account can write is used only once the user said he trusts that account with it.

#include <QString>

namespace kivra {

// Those besides the user and root who can change the folder path names, in the user's words
// ("das Konto 'bert'", "die Gruppe 'familie'", "alle Konten", joined with "und"): its owner when
// that is another account, its group when it may write and holds another account, every account
// and group its access list lets write (within the list's mask), everybody when all may write.
// Empty when only the user and root can, or when the folder is not there.
QString folderOtherWriters(const QString& path);

// Whether the program may act in the folder path names for the user: true when nobody else can
// change it, or when the user trusts those who can. Asked once through the modal seam; a yes is
// kept in the user's settings by the folder's device, inode and path together with its owner,
// group, rights and access list, so a folder that later changes hands asks again; a no holds for
// this run. On a file system that numbers its files anew at each mount (a stick, a share, FUSE) the
// yes is kept by the path with the owner, group, rights and access list alone: a stick plugged in
// again, or a file a restore put in place, is not asked about again while those stay. A folder on
// a FUSE file system, whose rights need not say who may write, is always asked about once. A folder that is
// not there is true: whoever makes it is asked about it then. refusal, on false: the message that names the
// folder and why it is not used.
bool comFolderTrust(const QString& path, QString* refusal = nullptr);

// The same for a file whose contents decide what the program reads or writes (a restore set, an
// archive, a database): it is the user's own only while nobody else may change it; else those
// who may are asked about in the words of a file.
bool comFileTrust(const QString& path, QString* refusal = nullptr);

// The same for a data file reached by path: the folder of its name, the folder it really lies
// in once its links are followed, and the file itself, each asked about in turn.
bool comDataFileTrust(const QString& path, QString* refusal = nullptr);

// A file whose contents decide what the program writes (a report or document template), opened
// for reading through a descriptor the caller closes: a link at its end is followed only while
// it is the user's own (or root's), and the file is judged by what the descriptor holds, like
// comFileTrust. mayAsk: the question may be asked (the window's thread, before the work starts);
// without it, only a yes the user gave before counts and the file is refused otherwise. -1 with
// refusal set (naming those who may change it, or another account's link, or a file that is no
// plain file) when it is not used; -1 with refusal empty and errno when it cannot be opened.
int openTrustedFile(const QString& path, bool mayAsk, QString* refusal = nullptr);
// Asks about a template on the window's thread before the work that reads it starts, as
// openTrustedFile does; a refusal is logged and shown. False when the template is not to be used;
// a template that is not a local file or cannot be opened is left to the work to report.
bool askAboutTemplateFirst(const QString& templatePath);

} // namespace kivra
