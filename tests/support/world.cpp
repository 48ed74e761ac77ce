/*
 * Builds and tears down the installed-machine world that the tests run in. The constructor creates
 * folders under a temporary root and, when asked, builds both databases from their SQL sources and
 * moves them into place. It then writes the server list, registry and settings files, points the
 * two environment variables at them and makes drive C the current folder. Each database helper
 * opens its own connection for a single statement. Ok() becomes true only when the constructor
 * reaches its end; EnvironmentGuard's destructor puts the folder and variables back.
 */
#include "support/world.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "platform/windows/settings.h"
#include "platform/firebird/sqlconnection.h"
#include "support/files.h"
#include "support/locales.h"
#include "support/testdb.h"

namespace {

// A connection to an embedded database file; its statement opens it.
std::unique_ptr<TSQLConnection> connectTo(const QString& file) {
    auto c = std::make_unique<TSQLConnection>(nullptr);
    c->Params.SetValue(QStringLiteral("Database"), file);
    c->Params.SetValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
    return c;
}

// A new connection is made for each call, so nothing stays open on the file between statements.
QList<Row> query(const QString& file, const QString& sql) { return connectTo(file)->Query(sql).rows; }

void exec(const QString& file, const QString& sql, const QVector<QVariant>& params) {
    connectTo(file)->Execute(sql, params);
}

}  // namespace

World::EnvironmentGuard::EnvironmentGuard()
    : folder_(QDir::currentPath()), registry_(qgetenv("TIVORA_REGISTRY")), settings_(qgetenv("TIVORA_SETTINGS")) {}

// Runs while dir_ still exists, because members are destroyed in reverse order.
World::EnvironmentGuard::~EnvironmentGuard() {
    QDir::setCurrent(folder_);
    auto restore = [](const char* name, const QByteArray& value) {
        // An empty saved value unsets the variable, so a variable that was set but empty comes
        // back unset.
        if (value.isEmpty()) qunsetenv(name); else qputenv(name, value);
    };
    restore("TIVORA_REGISTRY", registry_);
    restore("TIVORA_SETTINGS", settings_);
    // Reloads so that Settings reads the restored variables, not the deleted files.
    Settings::Reload();
}

World::World(const Options& options) : options_(options) {
    // Without a temporary root nothing is written and Ok() stays false.
    if (!dir_.isValid()) return;
    for (const QString& f : {InstallFolder(), DriveC() + QStringLiteral("/dalmero/xuv"), ImageFolder()})
        QDir().mkpath(f);

    if (options.databases) {
        // The databases are created in a folder of their own and renamed into the world's paths
        // before that folder goes.
        testdb::TempDbDir made;
        const QString erp = made.Create(QStringLiteral("dalmero.fdb"), testdb::ReadSource(QStringLiteral("sql/erp.sql")));
        const QString cat =
            made.Create(QStringLiteral("tolvane.fdb"), testdb::ReadSource(QStringLiteral("sql/tolvane.sql")));
        if (erp.isEmpty() || cat.isEmpty()) return;
        // A failed rename returns early, which leaves Ok() false.
        if (!QFile::rename(erp, ErpFile()) || !QFile::rename(cat, CatalogueFile())) return;
        // Must come after the rename, because ExecErp connects to ErpFile().
        SetDateOrder();
    }

    // By default the list is the catalogue folder followed by CRLF, for example
    // "<root>/c/tivora\r\n".
    WriteServerList(options.serverList.isEmpty() ? (CatalogueFolder() + QStringLiteral("\r\n")).toLocal8Bit()
                                                 : options.serverList);
    WriteRegistry("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
                  "\"Directorio\"=\"c:\\\\tivora\"\r\n");
    WriteSettings();
    // Done last so that the program's "\ERRORES.TXT" resolves inside drive C.
    QDir::setCurrent(DriveC());
    ok_ = true;
}

World::~World() = default;

void World::WriteServerList(const QByteArray& bytes) {
    testfiles::WriteFile(InstallFolder() + QStringLiteral("/SERVIDORES.cfg"), bytes);
}

void World::WriteRegistry(const QByteArray& text) {
    testfiles::WriteFile(RegistryFile(), text);
    qputenv("TIVORA_REGISTRY", RegistryFile().toLocal8Bit());
}

void World::WriteSettings() { WriteSettings(SettingsText()); }

void World::WriteSettings(const SettingsText& s) {
    QString ini = QStringLiteral("[Drives]\nC=%1\n\n[Tolvane]\n").arg(DriveC());
    if (s.withServerAddress)
        ini += QStringLiteral("ServerAddress=%1\n").arg(s.serverAddress.value_or(options_.serverAddress));
    ini += QStringLiteral("\n[Dalmero]\nDatabase=%1\n").arg(s.erpDatabase.isEmpty() ? ErpFile() : s.erpDatabase);
    ini += s.moreDalmero;
    testfiles::WriteFile(SettingsFile(), ini.toLocal8Bit());
    // The mode is applied after writing, so a restrictive mode cannot block the write itself.
    QFile::setPermissions(SettingsFile(), s.permissions);
    qputenv("TIVORA_SETTINGS", SettingsFile().toLocal8Bit());
    // Reloads so later reads see the new file.
    Settings::Reload();
}

void World::SetDateOrder() {
    ExecErp(QStringLiteral("DELETE FROM FORMATO_FECHA"));
    // The date order comes from the locale in effect now, so call this again after a locale
    // change.
    ExecErp(QStringLiteral("INSERT INTO FORMATO_FECHA (ORDEN) VALUES (?)"), {DateOrder().toLatin1()});
}

void World::AddArticle(const ArticleRow& a) {
    // An unset category becomes a null QVariant, which stores SQL NULL.
    auto opt = [](const std::optional<qint64>& v) { return v ? QVariant(qlonglong(*v)) : QVariant(); };
    // Every article is inserted as active ('S'); cambio is passed as text and cast to a timestamp
    // by the database.
    ExecErp(QStringLiteral("INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, ACTIVO, "
                           "FECHA_CAMBIO) VALUES (?, ?, ?, ?, ?, ?, ?, 'S', CAST(? AS TIMESTAMP))"),
            {a.codigo, a.descripcion, a.unidad, opt(a.categ), opt(a.subcateg),
             a.precio.isEmpty() ? QVariant() : QVariant(a.precio), a.foto ? QVariant(*a.foto) : QVariant(),
             a.cambio});
}

void World::SetCompany(qint64 id, const QString& dateSql, const QString& timeSql) {
    // Only dateSql is quoted here, and not when it is "NULL"; timeSql goes in as given, so the
    // caller adds its quotes. For example, id 3 with "NULL" and "NULL" gives VALUES (3, 'Compañía
    // de prueba', NULL, NULL).
    ExecCatalogue(QStringLiteral("UPDATE OR INSERT INTO COMPANIA (COMP_ID, COMP_NOMBRE, COMP_FECACT, COMP_HORACT) "
                                 "VALUES (%1, 'Compañía de prueba', %2, %3) MATCHING (COMP_ID)")
                      .arg(id)
                      .arg(dateSql == QLatin1String("NULL") ? dateSql : u'\'' + dateSql + u'\'', timeSql));
}

QList<Row> World::Catalogue(const QString& sql) const { return query(CatalogueFile(), sql); }
QList<Row> World::Erp(const QString& sql) const { return query(ErpFile(), sql); }
void World::ExecCatalogue(const QString& sql, const QVector<QVariant>& params) const {
    exec(CatalogueFile(), sql, params);
}
void World::ExecErp(const QString& sql, const QVector<QVariant>& params) const { exec(ErpFile(), sql, params); }

QByteArray World::ReadErrorLog() const { return testfiles::ReadFile(ErrorLog()); }
