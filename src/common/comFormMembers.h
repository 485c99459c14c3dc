#pragma once

#include <QString>
#include <QVariant>

class QObject;

namespace kivra {

// ---------------------------------------------------------------------------------------------
// Members called by name
//
// The frame and the product folders do not know each other's window classes; they call their
// members by name.
// A window offers a member by declaring it public and Q_INVOKABLE (every later window keeps
// these signatures):
//
//   void doCut(bool simulate = false);   doCopy, doPaste, doFilter alike: simulate only probes
//   int getReportkey();                  QString getReportKeyType();  QString getReportCategory();
//   dao::RecordsetPtr getExportRecordset();
//   QTableView* getExportDBGrid();                                      null: no grid just now
//   comTDBGridSelController* getMarkierenSelectionController();          null: none
//   void updateKEY(int);  void updateDKEY(int);  void updateRefDat(QString);
//   void updatePLZ(QString, QString, QString);  void updateSatz(int);
//   void updateZusatzfelderPerson();  updateFilterliste(), updateDruckliste(),
//   updatePrinterDefListe(), updateReport() without arguments.
//
// A call fails when the window is null, lacks a public member of that name taking the
// arguments, or the member throws; failing means "not offered". The member names are always
// literals of the program: nothing read from data, settings or the user names a member.
// ---------------------------------------------------------------------------------------------

// Calls the member with the arguments (each converted to the member's parameter type); its
// result, when it has one, lands in result. A member that throws is logged under the window's
// and the member's name. True when the call succeeded.
bool callFormMember(QObject* form, const char* member, const QVariantList& arguments = {},
                    QVariant* result = nullptr);
// True for an invalid result and for a null pointer (of any pointer type or a null recordset).
bool isNoneResult(const QVariant& result);

// ---------------------------------------------------------------------------------------------
// Refresh broadcasts: every loaded window in load order, hidden and modal ones and kivMain
// included; a window that lacks the member or fails in it is skipped.
// ---------------------------------------------------------------------------------------------

// The member with the arguments on every loaded window (only on those of that form name, when
// given); a window that a member closes on the way is skipped.
void broadcast(const char* member, const QVariantList& arguments, const QString& onlyFormName = QString());

void notifyUpdateKEY(qint32 key);
void notifyUpdateDKEY(qint32 dkey);
void notifyUpdateRefDat(const QString& value);
void notifyUpdatePLZ(const QString& country, const QString& postalCode, const QString& town);
void notifyUpdateSatz(qint32 setKey);
// Only to the loaded person sheets (kivPersonenEigenschaften).
void notifyUpdateZusatzfelderPerson();

// Refresh of one list dialog: the member on the first loaded window of that name, nothing when
// none is loaded; kivMain shows the hourglass meanwhile. For updateFilterliste on
// comFilterDialog, updateDruckliste on comDrucklistenDialog, updatePrinterDefListe on
// comPrinterDefListe and updateReport on comReportDialog.
void refreshListDialog(const QString& dialogName, const char* member);

} // namespace kivra
