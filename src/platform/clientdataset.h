#pragma once
// Client datasets, providers and field objects: the small stand-in the forms rely on.
// A client dataset holds its rows in memory and reaches its provider (a sibling component,
// found by ProviderName among the children of the dataset's owner) in the same process.
// Ownership is the QObject parent.

#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/dbtypes.h"
#include "platform/exceptions.h"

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

// ---------------------------------------------------------------- fields

class TField : public QObject {
    Q_OBJECT
public:
    TField(QObject* owner, const QString& fieldName, TFieldType type, int size = 0);
    QString FieldName;
    TFieldType DataType;
    int Size;             // characters for text; stored size for blobs (no limit on content)
    bool Required = false;
    bool FixedChar = false;
    int Precision = 0, Scale = 0;

    TCustomClientDataSet* DataSet() const { return dataset_; }
    void SetDataSet(TCustomClientDataSet* ds);

    bool IsNull() const;
    QVariant Value() const;                // the raw value (see dbtypes.h)
    QByteArray AsBytes() const;            // text and blob bytes; empty for null
    QString AsString() const;              // null reads empty; text decoded from the locale's 8-bit encoding
    qint64 AsInteger() const;              // null reads 0
    void SetValue(const QVariant& v);      // checks range/size and raises like the typed setters
    void SetAsBytes(const QByteArray& b);  // text is cut to Size characters
    void SetAsString(const QString& s);
    void SetAsInteger(qint64 v);           // Smallint: "%g is not a valid value for field '%s'. The allowed range is %g to %g"
    void Clear();

private:
    friend class TCustomClientDataSet;
    TCustomClientDataSet* dataset_ = nullptr;
    int index_ = -1;  // column index in the dataset's rows
};

// ---------------------------------------------------------------- providers

class TCustomProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The provider interface a client dataset uses (in-process IAppServer). Errors raised
    // on the provider's side reach the client as EOleException with the message less the
    // full stops, blanks and characters of code <= 32 at its end.
    virtual void GetRecords(TCustomClientDataSet* client, const QString& commandText, const TParams& params,
                            QList<FieldDesc>* fields, QList<Row>* rows) = 0;
    virtual TParams GetParams() = 0;
    virtual int Execute(const QString& commandText, const TParams& params) = 0;
    struct Change {
        TUpdateKind kind;
        Row oldValues;   // for ukModify
        Row newValues;
        QVector<bool> changed;  // which columns were set
    };
    // Applies the changes; returns the number of refused changes. `refused` receives the
    // indices of the changes that were refused (they stay in the client's change log).
    virtual int ApplyUpdates(TCustomClientDataSet* client, const QList<FieldDesc>& fields, const QList<Change>& changes,
                             int maxErrors, QList<int>* refused) = 0;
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
    // The dataset named as the stored form names it ("fdqor.QBorrar"), resolved at use
    // against the data modules that exist then.
    QString DataSetName;
    void SetDataSet(TSQLQuery* q) { dataset_ = q; }
    TSQLQuery* DataSet() const;
    int Options = 0;
    TResolverErrorEvent OnUpdateError;

    void GetRecords(TCustomClientDataSet* client, const QString& commandText, const TParams& params,
                    QList<FieldDesc>* fields, QList<Row>* rows) override;
    TParams GetParams() override;
    int Execute(const QString& commandText, const TParams& params) override;
    int ApplyUpdates(TCustomClientDataSet* client, const QList<FieldDesc>& fields, const QList<Change>& changes,
                     int maxErrors, QList<int>* refused) override;

private:
    mutable QPointer<TSQLQuery> dataset_;
};

// ---------------------------------------------------------------- client datasets

class TCustomClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TCustomClientDataSet(QObject* owner, const QString& name = {});
    ~TCustomClientDataSet() override;

    QString ProviderName;
    QString CommandText;
    TParams Params;
    int PacketRecords = -1;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    TCustomProvider* Provider() const;  // by ProviderName among the owner's children; raises when missing

    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }
    void Open();    // nothing when open
    void Close();   // drops rows and change log; frees default field objects
    void FetchParams();
    int Execute();  // runs CommandText (or the provider's statement) through the provider

    // Navigation
    void First();
    void Next();
    void Last();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const;          // 1-based; 0 when empty
    void SetRecNo(int recNo);   // moves the cursor

    // Editing
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    int ChangeCount() const;
    int ApplyUpdates(int maxErrors);  // returns the number of refused changes

    // Fields
    QList<TField*> Fields() const;
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;  // raises "Field '%s' not found"
    bool HasPersistentFields() const;
    const QList<FieldDesc>& FieldDescs() const { return descs_; }

    // Raw access for the grid model and field objects.
    QVariant CellValue(int row, int col) const;
    void SetCellValue(int row, int col, const QVariant& v);  // edits in memory only
    const Row& CurrentRow() const;

    // Sorting in memory by columns (index, ascending); empty list restores the read order.
    void SortBy(const QList<QPair<int, bool>>& keys);

signals:
    void DataChanged();    // rows replaced (open, close, sort, post, delete)
    void RecordMoved();    // the current record changed
    void StateChanged();

protected:
    // (implementation detail for the helper)
    QList<FieldDesc> descs_;
    TDataSetState state_ = dsInactive;
    friend class TField;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TClientDataSet : public TCustomClientDataSet {
    Q_OBJECT
public:
    using TCustomClientDataSet::TCustomClientDataSet;
};

// A data source and the table model the grid shows; columns are the dataset's fields (or the
// given list). Edits through the model change the client dataset in memory only.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner, const QString& name = {});
    void SetDataSet(TCustomClientDataSet* ds);
    TCustomClientDataSet* DataSet() const { return dataset_; }
signals:
    void DataChanged();
    void RecordMoved();
private:
    QPointer<TCustomClientDataSet> dataset_;
};
