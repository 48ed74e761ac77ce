#pragma once
// The world the program finds on an installed machine, for every test that needs one: drive
// C as a temporary folder, the install folder c:\tivora with SERVIDORES.cfg, the image folder
// c:\wamp\www\tivora\imgarti, a registry file naming the install folder and a settings file
// (mode 600), named by TIVORA_REGISTRY and TIVORA_SETTINGS; and, unless asked otherwise, the
// ERP database (sql/erp.sql) and the catalogue database (sql/tolvane.sql) as embedded files.
// The ERP reads dates in the order of the locale in effect when the world is made.
// The current folder is drive C while the world lives, so "\ERRORES.TXT" is c/ERRORES.TXT;
// the folder and the two variables are put back (the settings read again) when it goes.
//
//   World w;                                   // with both databases
//   ASSERT_TRUE(w.Ok());
//   w.AddArticle({"A100", "Café", "UN", 1, 2, "12.50", jpegBytes});
//   w.SetCompany(3, "2020-04-20", "'10:30:00'");
//   ... build the forms (Tfaccesoze, Tfdqor) and drive them ...
//   auto rows = w.Catalogue("SELECT ARTI_COD FROM ARTICULOS");
//
//   World light(World::Options().WithoutDatabases());   // for layout and keys: made at once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <optional>

#include "platform/firebird/dbtypes.h"

struct ArticleRow {
    QByteArray codigo;
    QByteArray descripcion;
    QByteArray unidad;
    std::optional<qint64> categ;
    std::optional<qint64> subcateg;
    QString precio;                     // decimal text, empty for null
    std::optional<QByteArray> foto;     // null when absent
    QString cambio = QStringLiteral("2020-01-01 00:00:00");  // change time, as a timestamp literal
};

class World {
public:
    // What the world holds beyond the usual; set with the chained calls:
    //   World::Options().WithoutDatabases().ServerList("uno\r\ndos\r\n")
    struct Options {
        bool databases = true;  // the ERP and catalogue files; without them the world is made at once
        QByteArray serverList;  // the bytes of SERVIDORES.cfg; empty: the catalogue folder alone
        QString serverAddress = QStringLiteral("localhost");  // [Tolvane] ServerAddress

        Options& WithoutDatabases() { return databases = false, *this; }
        Options& ServerList(const QByteArray& bytes) { return serverList = bytes, *this; }
        Options& ServerAddress(const QString& address) { return serverAddress = address, *this; }
    };
    // The settings file: drive C, [Tolvane] ServerAddress, [Dalmero] Database and more lines of
    // its own, and the file's mode (600 unless set).
    struct SettingsText {
        std::optional<QString> serverAddress;  // the world's unless set; "" writes an empty value
        bool withServerAddress = true;
        QString erpDatabase;  // empty: the world's ERP file
        QString moreDalmero;  // further lines of [Dalmero]
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

        SettingsText& ServerAddress(const QString& address) { return serverAddress = address, *this; }
        SettingsText& WithoutServerAddress() { return withServerAddress = false, *this; }
        SettingsText& ErpDatabase(const QString& path) { return erpDatabase = path, *this; }
        SettingsText& MoreDalmero(const QString& lines) { return moreDalmero = lines, *this; }
        SettingsText& Permissions(QFileDevice::Permissions mode) { return permissions = mode, *this; }
    };

    World() : World(Options()) {}
    explicit World(const Options& options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    bool Ok() const { return ok_; }

    QString Root() const { return dir_.path(); }
    QString DriveC() const { return dir_.path() + QStringLiteral("/c"); }
    QString InstallFolder() const { return DriveC() + QStringLiteral("/tivora"); }
    QString CatalogueFolder() const { return InstallFolder(); }  // the server entry for the catalogue
    QString CatalogueFile() const { return InstallFolder() + QStringLiteral("/tolvane.fdb"); }
    QString ErpFile() const { return DriveC() + QStringLiteral("/dalmero/xuv/dalmero.fdb"); }
    QString ImageFolder() const { return DriveC() + QStringLiteral("/wamp/www/tivora/imgarti"); }
    QString ErrorLog() const { return DriveC() + QStringLiteral("/ERRORES.TXT"); }
    QString RegistryFile() const { return dir_.path() + QStringLiteral("/registry.reg"); }
    QString SettingsFile() const { return dir_.path() + QStringLiteral("/tivora.ini"); }

    // Rewrites files of the world (the settings are read again).
    void WriteServerList(const QByteArray& bytes);
    void WriteRegistry(const QByteArray& text);
    void WriteSettings();  // as the world was made
    void WriteSettings(const SettingsText& settings);

    // ERP and catalogue contents (embedded; never while a server holds the files).
    // The ERP reads the date text in the order of the locale in effect (support/locales.h);
    // the world sets it when made, and again here after a change of locale.
    void SetDateOrder();
    void AddArticle(const ArticleRow& a);
    void SetCompany(qint64 id, const QString& dateSql /* "2020-04-20" or "NULL" */,
                    const QString& timeSql /* "'10:30:00'" or "NULL" */);
    QList<Row> Catalogue(const QString& sql) const;
    QList<Row> Erp(const QString& sql) const;
    void ExecCatalogue(const QString& sql, const QVector<QVariant>& params = {}) const;
    void ExecErp(const QString& sql, const QVector<QVariant>& params = {}) const;
    QByteArray ReadErrorLog() const;

private:
    // Keeps the current folder and the TIVORA_REGISTRY / TIVORA_SETTINGS variables as they were
    // and puts them back (settings read again) when it goes out of scope.
    class EnvironmentGuard {
    public:
        EnvironmentGuard();
        ~EnvironmentGuard();

    private:
        QString folder_;
        QByteArray registry_, settings_;
    };

    Options options_;
    QTemporaryDir dir_;
    EnvironmentGuard env_;  // after dir_: put back before the folder goes
    bool ok_ = false;
};
