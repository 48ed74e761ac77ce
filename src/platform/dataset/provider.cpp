#include "platform/dataset/provider.h"

#include <memory>
#include <optional>

#include "platform/dataset/applysql.h"
#include "platform/dataset/datamodules.h"
#include "platform/dataset/packetdataset.h"
#include "platform/firebird/sqlconnection.h"

QString TrimProviderMessage(const QString& message) {
    qsizetype n = message.size();
    while (n > 0 && (message.at(n - 1) == QLatin1Char('.') || message.at(n - 1).unicode() <= 32)) --n;
    return message.left(n);
}

TDataSetProvider::TDataSetProvider(QObject* owner, const QString& name) : TBaseProvider(owner, name) {}

TDataSetProvider::~TDataSetProvider() = default;

void TDataSetProvider::SetDataSet(TSQLQuery* q) { dataset_ = q; }

TSQLQuery* TDataSetProvider::DataSet() const {
    if (dataset_) return dataset_;
    // Resolved afresh each time: the module may come (or go) after the form is built.
    const qsizetype dot = DataSetName.indexOf(QLatin1Char('.'));
    QObject* scope = dot >= 0 ? FindDataModule(DataSetName.left(dot)) : parent();
    const QString component = dot >= 0 ? DataSetName.mid(dot + 1) : DataSetName;
    if (component.isEmpty()) return nullptr;
    return FindNamedChild<TSQLQuery>(scope, component);
}

TSQLQuery* TDataSetProvider::requireDataSet() const {
    TSQLQuery* q = DataSet();
    if (!q) throw EDatabaseError(QStringLiteral("Missing DataSet property"));
    return q;
}

void TDataSetProvider::prepare(TSQLQuery* q, const QString& commandText, const TParams& params) {
    q->Close();
    if ((Options & poAllowCommandText) && !commandText.isEmpty()) {
        q->SQL = commandText;
        if (params.Count() > 0) q->Params = params;
        return;
    }
    // The stored statement: the client's values go to the query's parameters of the same name.
    for (const TParam& p : params.items) {
        if (TParam* qp = q->Params.FindParam(p.Name)) {
            qp->Value = p.Value;
            if (p.DataType != ftUnknown) qp->DataType = p.DataType;
        }
    }
}

void TDataSetProvider::GetRecords(const QString& commandText, const TParams& params, QList<FieldDesc>* fields,
                                  QList<Row>* rows) {
    TSQLQuery* q = requireDataSet();
    prepare(q, commandText, params);
    q->Open();
    *fields = q->Fields();
    *rows = q->Rows();  // shared, and the query lets go of them when it closes
    q->Close();
}

TParams TDataSetProvider::GetParams() { return requireDataSet()->Params; }

int TDataSetProvider::Execute(const QString& commandText, const TParams& params) {
    TSQLQuery* q = requireDataSet();
    prepare(q, commandText, params);
    return q->ExecSQL();
}

namespace {

struct Refusal {
    QString message;
    int code = 0;
};

// Runs one change's statement; a refusal of its row comes back, any other failure is raised.
std::optional<Refusal> ApplyOne(TSQLConnection* conn, const ApplyStatement& st, TUpdateKind kind) {
    if (st.sql.isEmpty()) return std::nullopt;  // nothing of the table changed
    try {
        // An insert either stores its row or fails, so only updates and deletes ask for the
        // count: through a server it is a round trip of its own.
        const bool mustFindRow = kind != ukInsert;
        const int affected =
            conn->Execute(st.sql, st.params, mustFindRow ? TSQLConnection::Count::Rows : TSQLConnection::Count::None);
        if (mustFindRow && affected == 0) return Refusal{QStringLiteral("Record not found or changed by another user")};
        return std::nullopt;
    } catch (const EDatabaseError& e) {
        if (!TSQLConnection::IsRowRefusal(e)) throw;
        return Refusal{e.Message(), e.ErrorCode()};
    }
}

}  // namespace

ApplyResult TDataSetProvider::ApplyUpdates(const QList<FieldDesc>& fields, const QList<RowChange>& changes,
                                           int maxErrors) {
    ApplyResult result;
    result.applied.fill(false, changes.size());
    if (changes.isEmpty()) return result;
    TSQLQuery* q = requireDataSet();
    TSQLConnection* conn = q->SQLConnection();
    if (!conn) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    const QString table = UpdateTable(fields);
    if (table.isEmpty()) throw EDatabaseError(QStringLiteral("Unable to find the table to update"));
    conn->Open();  // the statements are written in the dialect of the attachment
    const unsigned dialect = conn->Dialect();

    std::unique_ptr<TPacketDataSet> delta;  // made for the handler on the first refusal
    for (int i = 0; i < changes.size(); ++i) {
        const std::optional<Refusal> refusal = ApplyOne(conn, ApplyStatementFor(table, fields, changes[i], dialect),
                                                        changes[i].kind);
        if (!refusal) {
            result.applied[i] = true;
            continue;
        }
        const int errors = result.RefusedCount();
        TResolverResponse response = (maxErrors == -1 || errors < maxErrors) ? rrSkip : rrAbort;
        if (OnUpdateError) {
            if (!delta) {
                delta = std::make_unique<TPacketDataSet>();
                delta->Load(fields, changes);
            }
            delta->SetRecNo(i + 1);
            EUpdateError e(refusal->message, refusal->code);
            OnUpdateError(this, delta.get(), e, changes[i].kind, response);
        }
        // rrIgnore: no error is recorded; the change is not applied either and stays logged.
        // rrMerge and rrApply are not supported here and count as rrSkip.
        if (response == rrIgnore) continue;
        result.refused.append(refusal->message);
        if (response == rrAbort || (maxErrors != -1 && result.RefusedCount() > maxErrors)) break;
    }
    return result;
}
