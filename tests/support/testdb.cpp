#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

namespace testdb {

TempDbDir::TempDbDir() : dir_(QDir::tempPath() + QStringLiteral("/tivora-db-XXXXXX")) {
    // The server process (which may run as another user) must reach the files too.
    if (dir_.isValid())
        QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
}

QString TempDbDir::Create(const QString& name, const QString& sql, const QString& owner) {
    const QString path = File(name);
    QString script = QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE '%1' USER '%2' PAGE_SIZE 8192;\n")
                         .arg(path, owner.isEmpty() ? QStringLiteral("SYSDBA") : owner);
    script += sql;
    script += QStringLiteral("\nCOMMIT;\n");
    QString output;
    const int rc = RunIsql(script, &output);
    if (rc != 0) {
        ADD_FAILURE() << "isql-fb could not create " << path.toStdString() << " (exit " << rc
                      << "):\n" << output.toStdString();
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    return path;
}

QString ReadSource(const QString& relativePath) {
    QFile f(QStringLiteral(TIVORA_SOURCE_DIR "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll());
}

int RunIsql(const QString& script, QString* output) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tivora-isql-XXXXXX.sql"));
    if (!file.open()) return -1;
    file.write(script.toLocal8Bit());
    file.flush();
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"), file.fileName()});
    if (!isql.waitForFinished(120000)) {
        if (output) *output = QStringLiteral("isql-fb did not finish: ") + isql.errorString();
        isql.kill();
        isql.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromLocal8Bit(isql.readAll());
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
    if (!s.available)
        s.why = ("needs the Firebird server: " + missing.join(QStringLiteral(", ")) +
                 QStringLiteral(" not set (run scripts/firebird-server.sh start, then load build/firebird-server.env)"))
                    .toStdString();
    return s;
}

}  // namespace testdb
