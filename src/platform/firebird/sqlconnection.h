#pragma once
// The database layer: connections and queries over the Firebird client library, which is
// loaded at run time by its file name. Failures raise EDatabaseError in the two-part shape
//   "dbExpress Error: [0x0015]: Connection failed" CR LF "SQL Server Error: <server text>"
// for a failed connect, and "SQL Server Error: <server text>" alone for a failed statement.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/ansitext.h"
#include "platform/firebird/client.h"
#include "platform/firebird/dbtypes.h"

// The key=value list of a connection. Keys are compared without regard to case.
class TConnectionParams {
public:
    QStringList Entries;  // "Key=Value", in order
    int Count() const { return int(Entries.size()); }
    int IndexOfName(const QString& key) const;
    QString Value(const QString& key) const;  // empty when missing
    // Non-empty value: replace the entry in place (the entry then carries `key` as written)
    // or append it. Empty value: remove the entry.
    void SetValue(const QString& key, const QString& value);
    // As stored settings hold it: the entry's value replaced where it stands, an empty value
    // kept; appended when missing.
    void Store(const QString& key, const QString& value);

    // A value that reaches the client library as bytes (the database location), kept as a text
    // that gives those bytes back unchanged (TextOfBytes, ansitext.h). A value set as text
    // gives its UTF-8 bytes.
    void SetBytes(const QString& key, const QByteArray& value) { SetValue(key, TextOfBytes(value)); }
    QByteArray Bytes(const QString& key) const { return BytesOfText(Value(key)); }
};

class TSQLQuery;

class TSQLConnection : public QObject {
    Q_OBJECT
public:
    enum State { csClosed = 0, csOpen = 1, csConnecting = 2 };

    explicit TSQLConnection(QObject* owner, const QString& name = {});
    ~TSQLConnection() override;

    // The driver's parameter list, which a new connection starts with: its thirteen entries in
    // their stored order (BlobSize=-1, CommitRetain=False, Database=, DriverName=Interbase,
    // ErrorResourceFile=, LocaleCode=0000, Password=, RoleName=RoleName, ServerCharSet=,
    // SQLDialect=3, Interbase TransIsolation=ReadCommited, User_Name=sysdba, WaitOnLocks=True).
    static QStringList DriverParams();

    // Stored settings.
    QString ConnectionName;
    QString DriverName = QStringLiteral("Interbase");
    QString GetDriverFunc = fb::Client::kEntry;  // entry looked up in VendorLib
    QString VendorLib = fb::Client::kLibrary;    // client library, loaded when connecting
    bool LoginPrompt = false;
    bool KeepConnection = true;
    TConnectionParams Params;

    State ConnectionState() const { return state_; }
    bool Connected() const { return state_ == csOpen; }
    // The SQL dialect the open attachment speaks (3 while closed).
    unsigned Dialect() const;
    void SetConnected(bool on) { on ? Open() : Close(); }
    void Open();   // does nothing when open; on failure the state is closed and the error raised
    void Close();  // closes the open queries first; nothing when closed

    // Query and Execute run one statement ('?' parameters, positional), opening the
    // connection first when it is closed. The statement runs in the transaction that
    // RunInItsTransaction (sqlconnection.cpp) chooses for it, which is committed when the
    // statement succeeds and rolled back when it fails. Each value is sent as its own type (text
    // as bytes without a character set, so the server converts it; null keeps the declared
    // type); a blob parameter gets a blob made from the bytes, and may be a spilled value.
    // Prepared statements are kept per connection (by their text) until Close or DDL.

    // The rows of a statement, fetched whole, blobs included: a SELECT's, or the output row of
    // EXECUTE PROCEDURE or RETURNING. Spilled: long blob values stay in a temporary file
    // (blobspill.h) until asked for.
    enum class Blobs { InMemory, Spilled };
    struct Result {
        QList<FieldDesc> fields;
        QList<Row> rows;
    };
    Result Query(const QString& sql, const QVector<QVariant>& params = {}, Blobs blobs = Blobs::InMemory);

    // A statement whose rows, if any, nobody reads. With Count::Rows it returns the rows
    // inserted, updated or deleted (through a server, asking is a round trip of its own);
    // otherwise -1.
    enum class Count { None, Rows };
    int Execute(const QString& sql, const QVector<QVariant>& params = {}, Count count = Count::None);

    // True when the database refused a statement because of the row it writes: a constraint,
    // check, unique or foreign key, not null, a user exception raised for it, a value of it
    // that a column cannot take, or another transaction's hold on that row. Everything else
    // (a lost or shut-down attachment, a database shut down, an I/O error or a full disk, a
    // statement the database cannot run at all) is a failure of the exchange itself.
    static bool IsRowRefusal(const class EDatabaseError& e);

    // Told true when a connection starts to open and false once it has opened or failed: the
    // application object shows the busy pointer meanwhile. Empty: nothing is shown.
    static inline std::function<void(bool busy)> OnBusy;

    // Hook for tests: called with the state each time it changes.
    std::function<void(State)> OnStateChange;

private:
    friend class TSQLQuery;
    void registerQuery(TSQLQuery* q);
    void unregisterQuery(TSQLQuery* q);
    void setState(State s);

    State state_ = csClosed;
    QList<TSQLQuery*> queries_;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class TSQLQuery : public QObject {
    Q_OBJECT
public:
    explicit TSQLQuery(QObject* owner, const QString& name = {});
    ~TSQLQuery() override;

    void SetSQLConnection(TSQLConnection* c);
    TSQLConnection* SQLConnection() const { return conn_; }
    QString SQL;          // may hold named parameters (:COD), matched to Params by name
    TParams Params;
    int MaxBlobSize = -1;

    bool Active() const { return active_; }
    // Opens the connection first when it is closed (with its settings at that moment), runs
    // the statement and fetches every row; long blob values stay in a temporary file
    // (blobspill.h) until asked for. On failure the query stays closed.
    void Open();
    void Close();
    // Runs the statement without a result set; returns the rows affected.
    int ExecSQL();

    const QList<FieldDesc>& Fields() const { return fields_; }
    const QList<Row>& Rows() const { return rows_; }

    // The statement with named parameters replaced by '?', and their names in order.
    static QString ToPositional(const QString& sql, QStringList* names);

private:
    friend class TSQLConnection;  // forgets conn_ when the connection goes first
    QVector<QVariant> boundValues(QStringList* names) const;
    TSQLConnection* conn_ = nullptr;
    bool active_ = false;
    QList<FieldDesc> fields_;
    QList<Row> rows_;
};
