/*
 * Runs the query's SQL through its connection: ToPositional turns named parameters into '?' and
 * lists their names, boundValues looks each name up in Params in that order, and the connection's
 * Query or Execute runs the statement. Open keeps every field and row fetched, with long blobs
 * spilled to a file. A query registers with its connection so the connection can close it and,
 * when it goes first, clear conn_.
 */
#include "platform/firebird/sqlconnection.h"

#include "platform/exceptions.h"

TSQLQuery::TSQLQuery(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

TSQLQuery::~TSQLQuery() {
    // Without this the connection would keep a dangling pointer in its list.
    if (conn_) conn_->unregisterQuery(this);
}

void TSQLQuery::SetSQLConnection(TSQLConnection* c) {
    if (c == conn_) return;
    // Rows fetched through the old connection are dropped before switching.
    Close();
    if (conn_) conn_->unregisterQuery(this);
    conn_ = c;
    if (conn_) conn_->registerQuery(this);
}

QVector<QVariant> TSQLQuery::boundValues(QStringList* names) const {
    QVector<QVariant> values;
    for (const QString& name : std::as_const(*names))
        values.append(const_cast<TParams&>(Params).ParamByName(name).Value);
    return values;
}

void TSQLQuery::Open() {
    if (active_) return;
    if (!conn_) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    QStringList names;
    const QString sql = ToPositional(SQL, &names);
    TSQLConnection::Result r = conn_->Query(sql, boundValues(&names), TSQLConnection::Blobs::Spilled);
    fields_ = std::move(r.fields);
    rows_ = std::move(r.rows);
    // Set only once Query returns: when it raises, the query stays closed and its old fields and
    // rows stay as they were.
    active_ = true;
}

void TSQLQuery::Close() {
    active_ = false;
    // The fields are kept; only the rows go.
    rows_.clear();
}

int TSQLQuery::ExecSQL() {
    if (!conn_) throw EDatabaseError(QStringLiteral("Missing SQLConnection property"));
    QStringList names;
    const QString sql = ToPositional(SQL, &names);
    return conn_->Execute(sql, boundValues(&names), TSQLConnection::Count::Rows);
}

QString TSQLQuery::ToPositional(const QString& sql, QStringList* names) {
    auto nameStart = [](QChar ch) { return ch.isLetter() || ch == QLatin1Char('_'); };
    auto nameChar = [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('$'); };
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            // A quoted text or name, copied whole; a doubled quote inside it stays in it.
            qsizetype j = i + 1;
            while (j < n && sql[j] != ch) ++j;
            // An unclosed quote copies the rest of the text; a doubled quote ends one run and
            // starts the next, so the text is still copied whole.
            j = qMin(j + 1, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The newline itself is copied as an ordinary character on the next pass.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0) j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (ch == QLatin1Char(':') && i + 1 < n && nameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && nameChar(sql[j])) ++j;
            // For example ":COD," appends "COD" and writes "?", and the comma follows; ":1" or
            // "::" is copied unchanged.
            if (names) names->append(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j;
        } else if (ch == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char('"')) {
            const qsizetype close = sql.indexOf(QLatin1Char('"'), i + 2);
            // A quoted name with no closing quote leaves the colon as written.
            if (close < 0) {
                out += ch;
                ++i;
                continue;
            }
            if (names) names->append(sql.mid(i + 2, close - i - 2));
            out += QLatin1Char('?');
            i = close + 1;
        } else {
            out += ch;
            ++i;
        }
    }
    return out;
}
