#pragma once

#include "binding/comDAORSBind.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QListWidget;

namespace kivra {

class DatePicker;
class TimePicker;

// The binding controller of one property dialog: its binders, one per bound control, keyed by
// column name without regard to case and walked in the order they were added. Through it the
// dialog loads its row into every control, shows the defaults of a new record (table STDWERTE),
// writes every control back, asks whether any control differs from the row and refreshes the
// lists of its combo boxes. It never moves, edits or stores the row: the dialog does.
//
// The walks (initFieldsWithSrcRS, fillFieldsToSrcRS, initFieldsWithDefault) log a failure and go
// on; every other member lets errors reach the caller (457 a duplicate column, 5 an unknown
// column name, 9 a position out of range, 438 a list member on a binder without list).
class comFormDAORSBindController : public QObject {
    Q_OBJECT
public:
    explicit comFormDAORSBindController(QObject* parent = nullptr);
    ~comFormDAORSBindController() override;

    void add(std::unique_ptr<comDAORSBind> binder);
    void initFieldsWithDefault(const dao::DatabasePtr& db, const QString& dbkey);
    void initFieldsWithSrcRS();
    void fillFieldsToSrcRS();
    void addTextBox(QWidget* l_tb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    void addDTPicker(DatePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    void addDTPickerTime(TimePicker* l_dtp, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    void addComboBox(QComboBox* l_cb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField,
                     const dao::RecordsetPtr& l_fillRS, const QString& l_showField,
                     const QString& l_boundField, qint16 l_maxLen);
    void addListBox(QListWidget* l_lb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    void addCheckBox(QCheckBox* l_cb, const dao::RecordsetPtr& l_srcRS, const QString& l_srcField);
    // Fills the lists of the combo boxes: once, after the last add and before loading values.
    void addingFinished();
    // By column name (any case) or by position, 1 the first added.
    comDAORSBind& getItem(const QString& key);
    comDAORSBind& getItem(int index);
    int count() const { return static_cast<int>(m_binders.size()); }
    void updateRS(const QString& srcFld, const dao::RecordsetPtr& l_fillRS);
    void updateComboBox(const QString& srcFld);
    void setFieldValueText(const QString& srcField, const QString& newVal);
    void setFieldValueLong(const QString& srcField, qint32 newVal);
    bool isDataChanged();
    // The first bound date picker that holds a typed date that does not read, with the words
    // that refuse it; none while every picker holds what it shows. Asked before storing.
    struct Refusal {
        QWidget* control = nullptr;
        QString words;
    };
    std::optional<Refusal> refusedTyping() const;
    // "COLUMN: alt 'old', neu 'new' - " for every changed control, in order.
    QString getDataChanged();

private:
    comDAORSBind* find(const QString& key) const;
    template <typename Binder, typename Control, typename... Rest>
    void addBinder(Control* control, const dao::RecordsetPtr& rs, const QString& field, Rest&&... rest);
    // The binders whose column name equals the name exactly, case included.
    std::vector<comDAORSBind*> exactly(const QString& srcFld) const;
    void refillKeepingValue(comDAORSBind& binder, const std::function<void()>& renew);
    static void logWalkFailure(const char* member);

    std::vector<std::unique_ptr<comDAORSBind>> m_binders;
};

} // namespace kivra
