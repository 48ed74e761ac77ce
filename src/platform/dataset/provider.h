#pragma once
// Providers: the application server side of a client dataset, in the same process.
//
// A provider serves one query of a data module, named as "fdqor.QBorrar" and resolved at use
// among the registered data modules (datamodules.h). A client dataset finds its provider by
// ProviderName among the children of the dataset's owner. Ownership is the QObject parent.

#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/dataset/changelog.h"
#include "platform/exceptions.h"
#include "platform/firebird/dbtypes.h"

class TSQLQuery;
class TCustomClientDataSet;

enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };

using TResolverErrorEvent = std::function<void(QObject* Sender, TCustomClientDataSet* DataSet, EUpdateError& E,
                                               TUpdateKind UpdateKind, TResolverResponse& Response)>;

// The message of a provider-side error as the client sees it: less the full stops, blanks and
// characters of code 32 or below at its end.
QString TrimProviderMessage(const QString& message);

class TCustomProvider : public QObject {
    Q_OBJECT
public:
    explicit TCustomProvider(QObject* owner, const QString& name = {}) : QObject(owner) { setObjectName(name); }

    // The provider interface a client dataset uses.
    virtual void GetRecords(const QString& commandText, const TParams& params, QList<FieldDesc>* fields,
                            QList<Row>* rows) = 0;
    virtual TParams GetParams() = 0;
    virtual int Execute(const QString& commandText, const TParams& params) = 0;  // rows affected
    // Applies the changes in order. The changes refused, and those left after an abort, are
    // not applied (they stay in the client's change log).
    virtual ApplyResult ApplyUpdates(const QList<FieldDesc>& fields, const QList<RowChange>& changes,
                                     int maxErrors) = 0;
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
    TSQLQuery* DataSet() const;     // nullptr when it cannot be resolved
    int Options = 0;                // poAllowCommandText: the client's text replaces the SQL
    TResolverErrorEvent OnUpdateError;

    void GetRecords(const QString& commandText, const TParams& params, QList<FieldDesc>* fields,
                    QList<Row>* rows) override;
    TParams GetParams() override;
    int Execute(const QString& commandText, const TParams& params) override;
    // Update mode where-all (applysql.h), each change in a transaction of its own. A change the
    // database refuses (or an UPDATE/DELETE that finds no row) goes to OnUpdateError and is
    // counted unless the handler answers rrIgnore; it is never raised. Any other failure
    // (TSQLConnection::IsRowRefusal) is raised and ends the batch. maxErrors: -1 for no limit.
    ApplyResult ApplyUpdates(const QList<FieldDesc>& fields, const QList<RowChange>& changes, int maxErrors) override;

private:
    TSQLQuery* requireDataSet() const;
    void prepare(TSQLQuery* q, const QString& commandText, const TParams& params);

    QPointer<TSQLQuery> dataset_;
};
