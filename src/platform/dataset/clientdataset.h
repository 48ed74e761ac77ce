#pragma once
// Client datasets: the rows of a query in memory, a cursor over them, and edits that stay in
// memory (changelog.h) until ApplyUpdates sends them to the provider.
//
// A client dataset reaches its provider (provider.h), a sibling component found by
// ProviderName among the children of the dataset's owner, in the same process. Errors raised
// on the provider's side while a client opens, fetches its params, executes or applies reach
// the client's caller as EOleException, with the message trimmed (TrimProviderMessage).
// Errors of the client itself (fields, posting) are raised as they are.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/dataset/changelog.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/sorting.h"
#include "platform/exceptions.h"
#include "platform/firebird/dbtypes.h"

class TCustomProvider;

enum TDataAction { daFail, daAbort, daRetry };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TCustomClientDataSet;
using TDataSetErrorEvent = std::function<void(TCustomClientDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

class TCustomClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TCustomClientDataSet(QObject* owner, const QString& name = {});
    ~TCustomClientDataSet() override;

    QString ProviderName;
    QString CommandText;
    TParams Params;
    int PacketRecords = -1;  // stored only: the provider hands over every row at once
    QString IndexFieldNames;  // fields of the current index, separated by ";" (none by default)
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    TCustomProvider* Provider() const;  // by ProviderName among the owner's children; raises when missing

    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }
    void Open();   // nothing when open
    void Close();  // cancels an edit, drops rows and change log, frees default field objects
    // Opens in memory with the given columns and rows, without a provider.
    void CreateDataSet(const QList<FieldDesc>& fields, QList<Row> rows = {});
    void FetchParams();  // Params become the provider's parameter list
    int Execute();       // the provider runs CommandText (or its own statement) with Params

    // Navigation. Moving while editing posts first.
    void First();
    void Next();
    void Last();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const;         // 1-based; 0 when empty
    void SetRecNo(int recNo);  // moves the cursor

    // Editing, in memory until ApplyUpdates.
    void Insert();  // a new record before the current one (posted into that place)
    void Append();  // a new record at the end
    void Edit();    // on an empty dataset: Insert
    void Post();    // nothing in browse mode
    void Cancel();
    void Delete();
    int ChangeCount() const;  // changes not yet applied
    // Sends the changes to the provider; returns the number refused (maxErrors: -1 for no
    // limit). The refused ones, and those left after an abort, stay pending.
    int ApplyUpdates(int maxErrors);
    // What the last ApplyUpdates came to (empty before the first, or when it raised).
    const ApplyResult& LastApply() const;

    // Fields
    QList<TField*> Fields() const;
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;  // raises "Field '%s' not found"
    const QList<FieldDesc>& FieldDescs() const { return descs_; }
    int ColumnIndex(const QString& name) const;  // column of the rows, -1 when none

    // Raw access to the rows in their present order (the grid's model).
    QVariant CellValue(int row, int col) const;
    const Row& CurrentRow() const;  // the edit buffer while editing

    // Sorts the rows in memory (stable) and keeps the current record; an empty list restores
    // the order in which the rows were read. Unknown field names raise "Field '%s' not found".
    void SortBy(const QList<TSortKey>& keys);
    const QList<TSortKey>& SortKeys() const;

signals:
    void DataChanged();            // rows replaced or reordered (open, close, sort)
    void RowChanged(int row);      // the values of one row changed (post)
    void RowInserted(int row);     // a posted insert, at that row
    void RowRemoved(int row);      // a delete, at that row
    void RecordMoved();            // the current record changed
    void StateChanged();           // inactive / browse / edit / insert

private:
    QList<FieldDesc> descs_;
    TDataSetState state_ = dsInactive;

    friend class TField;
    struct Impl;
    std::unique_ptr<Impl> d;

    void load(QList<FieldDesc> fields, QList<Row> rows);
    void bindFields();
    void freeDefaultFields();
    void checkActive() const;
    void checkBrowseMode();
    void setState(TDataSetState s);
    void moveTo(int index);
    void startInsert(int pos);
    void doPost();
    void doEdit();
    void doDelete();
    void withErrorEvent(const TDataSetErrorEvent& event, const std::function<void()>& op);
    const QVariant& fieldValue(int col) const;
    void setFieldValue(int col, const QVariant& v);
    void addPersistent(TField* f);
    void removeField(TField* f);
};

class TClientDataSet : public TCustomClientDataSet {
    Q_OBJECT
public:
    using TCustomClientDataSet::TCustomClientDataSet;
};
