#pragma once
// Throw-away Firebird databases for tests.
//
// Embedded (no server needed): a database path without a host opens the file in the test
// process; any user name is accepted and no password is checked.
//
//   testdb::TempDbDir dir;                        // fresh folder, removed with its files at the end
//   ASSERT_TRUE(dir.IsValid());
//   QString db = dir.Create("erp.fdb",            // creates the file in this process and runs
//       "CREATE TABLE T (A INTEGER);");            // the script (isql syntax, SET TERM works)
//   QString db2 = dir.Create("tolvane.fdb", testdb::ReadSource("sql/tolvane.sql"));
//   conn.Params.SetValue("Database", db);
//
// Create() fails the current test (ADD_FAILURE, naming the statement) and returns an empty path
// when the database refuses the script; use ASSERT_FALSE(db.isEmpty()).
//
// Through the server: tests that need the running server read its address and a login from
// the environment (scripts/firebird-server.sh start writes them to build/firebird-server.env)
// and skip, saying why, when they are not set:
//
//   const testdb::ServerLogin server = testdb::Server();
//   if (!server.available) GTEST_SKIP() << server.why;
//   QString db = dir.Create("x.fdb", "...", server.user);  // made embedded first, owned by the
//   conn.Params.SetValue("Database", server.Database(db));  // login; then only via the server
//   conn.Params.SetValue("User_Name", server.user);
//   conn.Params.SetValue("Password", server.password);
//
// Never open a file embedded while the server holds it: the server keeps its databases
// (and its security database) to itself. A file created by Create() is readable by the server
// process (the folder and files are opened to it).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class TSQLConnection;

namespace testdb {

class TempDbDir {
public:
    TempDbDir();
    bool IsValid() const { return dir_.isValid(); }
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }
    // Creates database `name` in the folder (dialect 3, no default character set, forced
    // writes off) and runs `sql` on it, then commits. Returns the file's path, or empty (and a test failure).
    // `owner` (default SYSDBA) owns the database and its objects: give the server login's
    // user when the tests then reach the file through the server as that user.
    QString Create(const QString& name, const QString& sql = {}, const QString& owner = {});

private:
    QTemporaryDir dir_;
};

// Creates the database file `path` (dialect 3, no default character set, page size 8192) in
// this process, owned by `owner`, and runs `sql` on it, each statement committed; then opens
// the file to the server's process. Raises the database's error, naming the statement.
void CreateDatabase(const QString& path, const QString& sql, const QString& owner, bool forcedWrites);

// The statements of an isql script, in order, without their terminators. Understands
// SET TERM; leaves out SET SQL DIALECT 3, SET AUTODDL and COMMIT (each statement that
// Create() runs is committed by itself); comments stay with the statement that follows them.
QStringList SplitScript(const QString& sql);

// A file of the source tree (for example "sql/erp.sql") as text; empty when unreadable.
QString ReadSource(const QString& relativePath);

// Runs an isql-fb script (with its own CONNECT or CREATE DATABASE) and returns its exit code;
// the script's output and errors go to `output` when given.
int RunIsql(const QString& script, QString* output = nullptr);

struct ServerLogin {
    bool available = false;
    std::string why;   // when not available: what is missing
    QString server;    // FIREBIRD_TEST_SERVER, e.g. "localhost/3050"
    QString user;      // FIREBIRD_TEST_USER
    QString password;  // FIREBIRD_TEST_PASSWORD
    // The name of a database file on the server: "<server>:<path>".
    QString Database(const QString& path) const { return server + QLatin1Char(':') + path; }
};

// Reads FIREBIRD_TEST_SERVER, FIREBIRD_TEST_USER and FIREBIRD_TEST_PASSWORD.
ServerLogin Server();

// Ends attachment `id` from a connection of its own with parameters `params` ("Key=Value"), as
// an administrator does: every later call on that attachment fails.
void EndAttachment(const QStringList& params, qlonglong id);
// The same for the attachment of the open connection `conn`.
void EndAttachmentOf(TSQLConnection& conn);

}  // namespace testdb
