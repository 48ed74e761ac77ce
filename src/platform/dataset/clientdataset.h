#pragma once
// Client datasets, providers and the data source: the small stand-in the forms rely on.
//
// A client dataset holds its rows in memory and reaches its provider, a sibling component
// found by ProviderName among the children of the dataset's owner, in the same process.
// A provider serves one query of a data module, named as "fdqor.QBorrar" and resolved at use
// among the registered data modules. Ownership is the QObject parent.
//
// Errors raised on the provider's side while a client opens, fetches its params, executes or
// applies reach the client's caller as EOleException, with the message less the full stops,
// blanks and characters of code 32 or below at its end. Errors of the client itself (fields,
// posting) are raised as they are.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/firebird/dbtypes.h"
#include "platform/exceptions.h"
#include "platform/dataset/fields.h"

class TSQLQuery;
class TCustomClientDataSet;
class TClientDataSet;

enum TDataAction { daFail, daAbort, daRetry };
enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

using TDataSetErrorEvent = std::function<void(TCustomClientDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TResolverErrorEvent = std::function<void(QObject* Sender, TCustomClientDataSet* DataSet, EUpdateError& E,
                                               TUpdateKind UpdateKind, TResolverResponse& Response)>;

// ---------------------------------------------------------------- data modules

// Data modules register themselves (constructor/destructor) so that providers can resolve
// "module.component" names. Names are compared without regard to case.
void RegisterDataModule(QObject* module);
void UnregisterDataModule(QObject* module);
QObject* FindDataModule(const QString& name);

// The message of a provider-side error as the client sees it.
QString TrimProviderMessage(const QString& message);

// ---------------------------------------------------------------- providers

class TCustomProvider : public QObject {
    Q_OBJECT
public:
    explicit TCustomProvider(QObject* owner, const QString& name = {}) : QObject(owner) { setObjectName(name); }

    // The provider interface a client dataset uses (the in-process application server).
    virtual void GetRecords(TCustomClientDataSet* client, const QString& commandText, const TParams& params,
                            QList<FieldDesc>* fields, QList<Row>* rows) = 0;
    virtual TParams GetParams() = 0;
    virtual int Execute(const QString& commandText, const TParams& params) = 0;  // rows affected

    struct Change {
        TUpdateKind kind;
        Row oldValues;          // as read, for ukModify and ukDelete
        Row newValues;          // for ukModify and ukInsert
        QVector<bool> changed;  // columns that were set
    };
    // Applies the changes in order; returns the number of refused changes. applied[i] says
    // whether change i reached the database (refused ones, and those left after an abort,
    // stay in the client's change log). RefusedMessages receives the message of each refusal.
    virtual int ApplyUpdates(TCustomClientDataSet* client, const QList<FieldDesc>& fields, const QList<Change>& changes,
                             int maxErrors, QVector<bool>* applied) = 0;
    QStringList RefusedMessages;  // of the last ApplyUpdates
};

class TBaseProvider : public TCustomProvider {
    Q_OBJECT
public:
    using TCustomProvider::TCustomProvider;
};

enum TProviderOption { poAllowCommandText = 1 };

class TDataSetProvider : public TBaseProvider {
    Q_OBJECT
public:
    explicit TDataSetProvider(QObject* owner, const QString& name = {});
    ~TDataSetProvider() override;

    // The query as a stored form names it ("fdqor.QBorrar"; a name without module is looked
    // for among the provider owner's children), resolved at each use.
    QString DataSetName;
    void SetDataSet(TSQLQuery* q);  // binds directly, overriding DataSetName
    TSQLQuery* DataSet() const;                      // nullptr when it cannot be resolved
    int Options = 0;                                 // poAllowCommandText: the client's text replaces the SQL
    TResolverErrorEvent OnUpdateError;

    void GetRecords(TCustomClientDataSet* client, const QString& commandText, const TParams& params,
                    QList<FieldDesc>* fields, QList<Row>* rows) override;
    TParams GetParams() override;
    int Execute(const QString& commandText, const TParams& params) override;
    // Update mode where-all: an UPDATE or DELETE finds its row by the old values of every
    // non-blob column of the table; an UPDATE sets the changed columns, an INSERT the set ones.
    // Each change runs in a transaction of its own. A change the database refuses (or an
    // UPDATE/DELETE that finds no row) goes to OnUpdateError or is counted, never raised;
    // any other failure (TSQLConnection::IsRowRefusal) is raised and ends the batch.
    int ApplyUpdates(TCustomClientDataSet* client, const QList<FieldDesc>& fields, const QList<Change>& changes,
                     int maxErrors, QVector<bool>* applied) override;

private:
    TSQLQuery* requireDataSet() const;
    void prepare(TSQLQuery* q, const QString& commandText, const TParams& params);
    bool applyOne(TSQLQuery* q, const QString& table, const QList<FieldDesc>& fields, const Change& change,
                  QString* error, int* errorCode);

    QPointer<TSQLQuery> dataset_;
};

// ---------------------------------------------------------------- client datasets

struct TSortKey {
    QString field;
    bool ascending = true;
    bool operator==(const TSortKey&) const = default;
};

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
    bool Modified() const;
    int ChangeCount() const;
    int ApplyUpdates(int maxErrors);  // returns the number of refused changes; -1 for no limit
    // The database's messages for the changes refused by the last ApplyUpdates, in order.
    QStringList LastApplyErrors() const;

    // Fields
    QList<TField*> Fields() const;
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;  // raises "Field '%s' not found"
    bool HasPersistentFields() const;
    const QList<FieldDesc>& FieldDescs() const { return descs_; }
    int ColumnIndex(const QString& name) const;  // column of the rows, -1 when none

    // Raw access to the rows in their present order (the grid's model).
    QVariant CellValue(int row, int col) const;
    // Sets one value in memory with no checks, noted in the change log like an edit.
    void SetCellValue(int row, int col, const QVariant& v);
    const Row& CurrentRow() const;  // the edit buffer while editing

    // Sorts the rows in memory (stable) and keeps the current record; an empty list restores
    // the order in which the rows were read. Unknown field names raise "Field '%s' not found".
    void SortBy(const QList<TSortKey>& keys);
    const QList<TSortKey>& SortKeys() const;

signals:
    void DataChanged();            // rows replaced or reordered (open, close, sort)
    void RowChanged(int row);      // the values of one row changed (post, SetCellValue)
    void RowInserted(int row);     // a posted insert, at that row
    void RowRemoved(int row);      // a delete, at that row
    void RecordMoved();            // the current record changed
    void StateChanged();           // inactive / browse / edit / insert

protected:
    QList<FieldDesc> descs_;
    TDataSetState state_ = dsInactive;

private:
    friend class TField;
    friend class TPacketDataSet;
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

// The dataset of changes that a provider hands to OnUpdateError: one record per change, its
// current values, positioned at the change that failed.
class TPacketDataSet : public TCustomClientDataSet {
    Q_OBJECT
public:
    explicit TPacketDataSet(QObject* owner = nullptr) : TCustomClientDataSet(owner) {}
    void Load(const QList<FieldDesc>& fields, const QList<TCustomProvider::Change>& changes);
    TUpdateKind UpdateKind() const;
    QVariant OldValue(const QString& fieldName) const;  // as read; null for an insert

private:
    QList<TCustomProvider::Change> changes_;
};

// A data source: the link between a dataset and the controls that show it. It repeats the
// dataset's signals, so that a control follows whatever dataset it is given.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner, const QString& name = {});
    void SetDataSet(TCustomClientDataSet* ds);
    TCustomClientDataSet* DataSet() const { return dataset_; }

signals:
    void DataSetChanged();  // another dataset was given
    void DataChanged();
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void RecordMoved();
    void StateChanged();

private:
    QPointer<TCustomClientDataSet> dataset_;
};
