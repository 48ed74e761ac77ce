/*
 * Test helpers for Firebird. They make a temporary folder the server can reach and create a
 * database in it through the embedded engine. They split an isql script into single statements and
 * run each through TSQLConnection, or run a whole script through isql-fb. They also read a server
 * login from the environment and end an attachment by deleting its row in MON$ATTACHMENTS.
 */
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "platform/exceptions.h"
#include "platform/firebird/attachment.h"
#include "platform/firebird/sqlconnection.h"

namespace testdb {

// The folder gets owner read, write and search, and read and search for group and others.
TempDbDir::TempDbDir() : dir_(QDir::tempPath() + QStringLiteral("/tivora-db-XXXXXX")) {
    // The server process (which may run as another user) must reach the files too.
    if (dir_.isValid())
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// Turns any Exception from CreateDatabase into a test failure with an empty path; an empty owner
// becomes SYSDBA.
QString TempDbDir::Create(const QString& name, const QString& sql, const QString& owner) {
    const QString path = File(name);
    try {
        // Forced writes off: nothing here needs to survive a crash of the machine, and every
        // commit and transaction start would wait for a synchronous write.
        CreateDatabase(path, sql, owner.isEmpty() ? QStringLiteral("SYSDBA") : owner, false);
    } catch (const Exception& e) {
        ADD_FAILURE() << "could not create " << path.toStdString() << ": " << e.what();
        return {};
    }
    return path;
}

void CreateDatabase(const QString& path, const QString& sql, const QString& owner, bool forcedWrites) {
    // The file, made in this process by the embedded engine (no server involved)...
    fb::AttachOptions options;
    options.user = owner;
    options.pageSize = 8192;
    options.forcedWrites = forcedWrites;
    // The attachment only creates the file and is detached at once; the script then runs through a
    // fresh TSQLConnection on the same path and user.
    fb::Attachment::Create(fb::Client::Default(), path.toLocal8Bit(), options).Detach();
    // ...then the script, one statement at a time, each committed.
    TSQLConnection conn(nullptr);
    conn.Params.SetValue(QStringLiteral("Database"), path);
    conn.Params.SetValue(QStringLiteral("User_Name"), owner);
    for (const QString& statement : SplitScript(sql)) {
        try {
            conn.Execute(statement);
        } catch (const EDatabaseError& e) {
            // The database's message is rethrown with the failing statement appended; statements
            // before it have already run.
            throw EDatabaseError(e.Message() + QStringLiteral("\nin the statement:\n") + statement);
        }
    }
    conn.Close();
    // The server's process must be able to open it too.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
}

// Splits the script as follows. With "SET TERM ^ ;", the ";" ends that command and makes "^" the
// terminator. "CREATE PROCEDURE P AS BEGIN x; END^" then becomes one statement, its inner ";"
// kept. "SET TERM ; ^" puts ";" back.
QStringList SplitScript(const QString& sql) {
    // Matched against the whole simplified command; the capture is the new terminator, which may
    // be several characters.
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skipped(
        QStringLiteral("^(SET\\s+SQL\\s+DIALECT\\s+3|SET\\s+AUTODDL(\\s+\\w+)?|COMMIT(\\s+WORK)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString text;  // the statement as written, comments included
    QString code;  // the same without comments, to recognise the script's own commands
    const qsizetype n = sql.size();
    auto finish = [&] {
        const QString command = code.simplified();
        if (const auto m = setTerm.match(command); m.hasMatch()) {
            terminator = m.captured(1);
        } else if (!command.isEmpty() && !skipped.match(command).hasMatch()) {
            // The kept statement is the written text, trimmed, with its comments.
            statements << text.trimmed();
        }
        text.clear();
        code.clear();
    };
    for (qsizetype i = 0; i < n;) {
        const QChar ch = sql[i];
        // A quoted string is copied to its closing quote, so a terminator or comment marker inside
        // it stays literal; an unclosed quote runs to the end.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            qsizetype j = sql.indexOf(ch, i + 1);
            j = j < 0 ? n : j + 1;
            text += QStringView(sql).mid(i, j - i);
            code += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (sql.mid(i, 2) == QStringLiteral("--")) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            text += QStringView(sql).mid(i, j - i);
            code += QLatin1Char(' ');
            i = j;
        } else if (sql.mid(i, 2) == QStringLiteral("/*")) {
            // An unclosed block comment takes the rest of the script.
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            text += QStringView(sql).mid(i, j - i);
            code += QLatin1Char(' ');
            i = j;
        } else if (QStringView(sql).mid(i).startsWith(terminator)) {
            finish();
            i += terminator.size();
        } else {
            text += ch;
            code += ch;
            ++i;
        }
    }
    // The final call picks up a last statement that has no terminator, and drops one that is
    // empty.
    finish();
    return statements;
}

QString ReadSource(const QString& relativePath) {
    // TIVORA_SOURCE_DIR is a compile-time macro, joined to the relative path as a string literal.
    QFile f(QStringLiteral(TIVORA_SOURCE_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll());
}

int RunIsql(const QString& script, QString* output) {
    // The script file lives until the function returns, so it outlasts isql-fb's run; flush puts
    // the whole script on disk before isql-fb reads it.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tivora-isql-XXXXXX.sql"));
    if (!file.open()) return -1;
    file.write(script.toLocal8Bit());
    file.flush();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), file.fileName()});
    // After 120000 ms (two minutes) isql-fb is killed and waited for, and -1 is returned.
    if (!isql.waitForFinished(120000)) {
        if (output) *output = QStringLiteral("isql-fb did not finish: ") + isql.errorString();
        isql.kill();
        isql.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(isql.readAll());
    // A crash returns -1 rather than an exit code.
    return isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

ServerLogin Server() {
    ServerLogin s;
    s.server = qEnvironmentVariable("FIREBIRD_TEST_SERVER");
    s.user = qEnvironmentVariable("FIREBIRD_TEST_USER");
    s.password = qEnvironmentVariable("FIREBIRD_TEST_PASSWORD");
    QStringList missing;
    if (s.server.isEmpty()) missing << QStringLiteral("FIREBIRD_TEST_SERVER");
    if (s.user.isEmpty()) missing << QStringLiteral("FIREBIRD_TEST_USER");
    if (s.password.isEmpty()) missing << QStringLiteral("FIREBIRD_TEST_PASSWORD");
    s.available = missing.isEmpty();
    // why names every variable found empty, for example only FIREBIRD_TEST_PASSWORD when just the
    // password is unset.
    if (!s.available)
        s.why = ("needs the Firebird server: " + missing.join(QStringLiteral(", ")) +
                 QStringLiteral(" not set (run scripts/firebird-server.sh start, then load build/firebird-server.env)"))
                    .toStdString();
    return s;
}

void EndAttachment(const QStringList& params, qlonglong id) {
    TSQLConnection other(nullptr);
    // The new connection takes params wholesale, so it reaches the same database as the same user
    // as the connection it ends.
    other.Params.Entries = params;
    // In Firebird, deleting an attachment's row from MON$ATTACHMENTS ends that attachment.
    other.Execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"), {id});
}

void EndAttachmentOf(TSQLConnection& conn) {
    // CURRENT_CONNECTION is conn's own attachment id, read from the first column of the one row.
    const qlonglong id =
        conn.Query(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).rows[0][0].toLongLong();
    EndAttachment(conn.Params.Entries, id);
}

}  // namespace testdb
