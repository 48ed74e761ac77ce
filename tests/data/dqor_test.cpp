// The error routine: the three translation tables, the log record, the box and the beep.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "data/dqor.h"
#include "platform/ansitext.h"
#include "platform/widgets/application.h"
#include "platform/regional.h"
#include "support/checks.h"
#include "support/dialogrecorder.h"
#include "support/locales.h"
#include "support/world.h"

namespace {

// One row of a translation table: a label printed when the row fails, the raw exception message,
// and the exact text the box must show.
struct Case {
    const char* name;
    QString message;
    QString shown;
};

// Each test gets its own module, with DirErrores on a fresh temporary folder. ERRORES.TXT is
// therefore absent at the start, and log() holds only what that test's reports appended.
// DialogRecorder collects boxes and beeps so they can be counted and read.
class ErrorRoutine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        module = new Tfdqor(nullptr);
        module->DirErrores = dir.path();
    }
    void TearDown() override { delete module; }
    // Returns empty when the file was never created, so a test expecting no record can simply
    // check isEmpty().
    QByteArray log() const {
        QFile f(dir.path() + QStringLiteral("/ERRORES.TXT"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    Tfdqor* module = nullptr;
    DialogRecorder dialogs;
};

// Application case, no dataset: a message that fits no row is shown behind the lead sentence "Se
// presento el siguiente error: ", while a message starting with kConnFailed is translated by what
// follows it. For example, the "missing file" row keeps only the text between the quotes after
// "for file", so C:\X\TOLVANE.FDB. With a single quote the path comes out empty.
TEST(ErrorTexts, ApplicationCase) {
    const QString busy = QStringLiteral("No se encontró el servidor Interbase/Firebird. Verifique Servidor en panel de "
                                        "control y puerto TCP 3050.");
    // Only the two open operations shown count as a missing file. A "read" operation, or any other
    // kConnFailed text, falls through to the busy-server text. The last row shows that a dbExpress
    // line before a server line that fits nothing keeps the whole message, CRLF included, behind
    // the lead sentence.
    const Case cases[] = {
        {"not from the layer", QStringLiteral("Invalid class typecast"),
         QStringLiteral("Se presento el siguiente error: Invalid class typecast")},
        {"empty", QString(), QStringLiteral("Se presento el siguiente error: ")},
        {"server part alone", QStringLiteral("SQL Server Error: Your user name and password are not defined"),
         QStringLiteral("Se presento el siguiente error: SQL Server Error: Your user name and password are not defined")},
        {"other case of dbExpress", QStringLiteral("DBEXPRESS Error: Connection failed"),
         QStringLiteral("Se presento el siguiente error: DBEXPRESS Error: Connection failed")},
        {"wrong password before row 5",
         kConnFailed + QStringLiteral("Your user name and password are not defined. Ask your database administrator to "
                                      "set up a Firebird login."),
         QStringLiteral("El nombre de Usuario o la clave son incorrectas.")},
        {"missing file", kConnFailed + QStringLiteral("I/O error for file \"C:\\X\\TOLVANE.FDB\"\r\nError while trying to open file"),
         QStringLiteral("No se encontró el archivo o la ruta C:\\X\\TOLVANE.FDB")},
        {"missing file, one quote", kConnFailed + QStringLiteral("I/O error for file \"C:\\X"),
         QStringLiteral("No se encontró el archivo o la ruta ")},
        {"missing file, Firebird 3 on Linux",
         kConnFailed + QStringLiteral("I/O error during \"open\" operation for file \"/srv/c/x/tolvane.fdb\"\n"
                                      "-Error while trying to open file\n-No such file or directory"),
         QStringLiteral("No se encontró el archivo o la ruta /srv/c/x/tolvane.fdb")},
        {"missing file, Firebird 3 on Windows",
         kConnFailed + QStringLiteral("I/O error during \"CreateFile (open)\" operation for file \"C:\\X\\TOLVANE.FDB\"\n"
                                      "-Error while trying to open file\n-The system cannot find the file specified."),
         QStringLiteral("No se encontró el archivo o la ruta C:\\X\\TOLVANE.FDB")},
        {"missing file, Firebird 3, no file quoted", kConnFailed + QStringLiteral("I/O error during \"open\" operation for file"),
         QStringLiteral("No se encontró el archivo o la ruta ")},
        {"other operation is not a missing file",
         kConnFailed + QStringLiteral("I/O error during \"read\" operation for file \"/x.fdb\""), busy},
        {"unknown host before row 5",
         kConnFailed + QStringLiteral("Unable to complete network request to host \"nohost.invalid\".\nFailed to locate host machine."),
         QStringLiteral("No se encontró el equipo servidor con nombre nohost.invalid")},
        {"connection failed", kConnFailed + QStringLiteral("something else"), busy},
        {"layer message no row fits", QStringLiteral("dbExpress Error: [0x0004]: Invalid handle\r\nSQL Server Error: x"),
         QStringLiteral("Se presento el siguiente error: dbExpress Error: [0x0004]: Invalid handle\r\nSQL Server Error: x")},
    };
    for (const Case& c : cases) {
        const QString& expected = c.shown;
        // A null sender and a null dataset select the application case.
        EXPECT_EQ(Tfdqor::TextoError(nullptr, nullptr, c.message), expected) << c.name;
        // A sender does not change the case while there is no dataset.
        QObject sender;
        // A plain QObject is neither a provider nor a dataset, so the case stays the application
        // one.
        EXPECT_EQ(Tfdqor::TextoError(&sender, nullptr, c.message), expected) << c.name;
    }
}

// Client case: A and B are required, C is not, and the index is A;C. The required row lists each
// required field followed by ", ", giving "A, B, " and then a second blank before "son". The key
// row lists each index field followed by a blank. Matching is case-sensitive and needs the whole
// lead phrase: "Key violation." and the cut-short master text come back unchanged.
TEST(ErrorTexts, ClientCase) {
    TClientDataSet ds(nullptr, QStringLiteral("CX"));
    // The fields are parented to ds, which lives on the stack, so they are destroyed with it. Each
    // one is also attached with SetDataSet.
    auto* a = new TField(&ds, QStringLiteral("A"), ftString, 10);
    a->Required = true;
    a->SetDataSet(&ds);
    auto* b = new TField(&ds, QStringLiteral("B"), ftInteger);
    b->Required = true;
    b->SetDataSet(&ds);
    auto* c = new TField(&ds, QStringLiteral("C"), ftInteger);
    c->SetDataSet(&ds);
    // The key text is built from this list split on ';', so "A;C" gives "A C ".
    ds.IndexFieldNames = QStringLiteral("A;C");

    const Case cases[] = {
        {"master", QStringLiteral("Cannot delete master record with details"),
         QStringLiteral("Error. Borre antes los detalles dependientes del registro.")},
        {"master cut short", QStringLiteral("Cannot delete master record w"), QStringLiteral("Cannot delete master record w")},
        {"required", QStringLiteral("Field 'A' must have a value"), QStringLiteral("Los campos A, B,  son obligatorios.")},
        {"key", QStringLiteral("key violation."), QStringLiteral("Ya existe un registro con el mismo A C ")},
        {"Key capital", QStringLiteral("Key violation."), QStringLiteral("Key violation.")},
        {"other", QStringLiteral("Something"), QStringLiteral("Something")},
    };
    // A dataset and no sender select the client case.
    for (const Case& k : cases) EXPECT_EQ(Tfdqor::TextoError(nullptr, &ds, k.message), k.shown) << k.name;
}

// With no fields and no index, both texts keep only their fixed parts. The required text therefore
// has two blanks before "son". A message that is just "key" already selects the key row.
TEST(ErrorTexts, ClientCaseRequiredFieldsFilled) {
    TClientDataSet ds(nullptr, QStringLiteral("CX"));
    EXPECT_EQ(Tfdqor::TextoError(nullptr, &ds, QStringLiteral("Field 'X' must have a value")),
              QStringLiteral("Los campos  son obligatorios."));
    EXPECT_EQ(Tfdqor::TextoError(nullptr, &ds, QStringLiteral("key")), QStringLiteral("Ya existe un registro con el mismo "));
}

// Provider case: the sender is the provider and the dataset is the delta. The table name is the
// object name of the provider's dataset less its first character, so "QBorrar" gives "Borrar" and
// "Q" gives an empty name.
TEST(ErrorTexts, ProviderCase) {
    QObject module;
    module.setObjectName(QStringLiteral("m"));
    // Both queries are owned by the local module object, so they are deleted with it at the end of
    // the test.
    auto* query = new TSQLQuery(&module, QStringLiteral("QBorrar"));
    auto* single = new TSQLQuery(&module, QStringLiteral("Q"));
    TDataSetProvider provider(nullptr, QStringLiteral("P"));
    provider.SetDataSet(query);
    TDataSetProvider oneChar(nullptr, QStringLiteral("P1"));
    oneChar.SetDataSet(single);
    TClientDataSet delta(nullptr, QStringLiteral("delta"));

    const QString pk = QStringLiteral("SQL Server Error: violation of PRIMARY or UNIQUE KEY constraint \"PK\"");
    const QString fk = QStringLiteral("SQL Server Error: violation of FOREIGN KEY constraint \"FK\"");
    EXPECT_EQ(Tfdqor::TextoError(&provider, &delta, pk), QStringLiteral("Ya existe el registro en la tabla Borrar"));
    EXPECT_EQ(Tfdqor::TextoError(&provider, &delta, fk),
              QStringLiteral("Está borrando o insertando un registro en la tabla Borrar que tiene una relación con otra tabla."));
    EXPECT_EQ(Tfdqor::TextoError(&oneChar, &delta, pk), QStringLiteral("Ya existe el registro en la tabla "));
    const QString shortText = QStringLiteral("SQL Server Error: violation of PRIM");
    // A constraint phrase cut short fits no row and is returned bare. Unlike the application case,
    // the provider case adds no lead sentence.
    EXPECT_EQ(Tfdqor::TextoError(&provider, &delta, shortText), shortText);
    const QString withLayer = QStringLiteral("dbExpress Error: x\r\n") + pk;
    // A dbExpress line in front of the server line stops the translation, even though the
    // primary-key text follows.
    EXPECT_EQ(Tfdqor::TextoError(&provider, &delta, withLayer), withLayer);
}

// ManejarError with no sender and no dataset takes the application case. It sets the response to
// rrAbort, beeps once, and shows one error box captioned "Error". It also appends the record:
// short date, time, an empty field, the message, then CRLF.
TEST_F(ErrorRoutine, ReportLogsBeepsAndShowsTheBox) {
    Exception e(QStringLiteral("Invalid class typecast"));
    TResolverResponse response = rrSkip;
    module->ManejarError(nullptr, nullptr, e, ukModify, response);
    EXPECT_EQ(response, rrAbort);
    EXPECT_EQ(dialogs.beeps, 1);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: Invalid class typecast"));

    const QByteArray first = log();
    const QString date = ShortDateText(QDate::currentDate());
    EXPECT_TRUE(first.startsWith(date.toLocal8Bit() + ',')) << first.constData();
    EXPECT_TRUE(first.endsWith(",,Invalid class typecast\r\n")) << first.constData();
    // The time has one or two hour digits and an optional AM/PM suffix, depending on the locale.
    // The empty third field comes right after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^,]*,\\d{1,2}:\\d\\d:\\d\\d( [AP]M)?,,")).match(QString::fromLocal8Bit(first)).hasMatch())
        << first.constData();

    // A second report appends; a two-part message spans two lines and is never translated in the log.
    Exception two(kConnFailed + QStringLiteral("Your user name and password are not defined"));
    // ENoManejada takes the same route. The log keeps the untranslated two-line message, while the
    // box shows its translation.
    module->ENoManejada(nullptr, two);
    const QByteArray both = log();
    EXPECT_TRUE(both.startsWith(first));
    EXPECT_TRUE(both.endsWith((",," + kConnFailed + QStringLiteral("Your user name and password are not defined\r\n")).toLocal8Bit()));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("El nombre de Usuario o la clave son incorrectas."));
}

// Each row switches the locale for its own iteration only. The date is read before and after the
// call, so a run that crosses midnight still passes.
TEST_F(ErrorRoutine, RecordsInEveryLocale) {
    // Date with the year in full, time without the zone or what joined it (es_ES would give
    // "23:06:18 ()"), then the empty context and the message.
    const struct {
        const char* locale;
        const char* record;
    } cases[] = {
        {"C", R"(^\d{1,2} [A-Z][a-z]{2} \d{4},\d\d:\d\d:\d\d,,mensaje\r\n$)"},
        {"es_ES", R"(^\d{1,2}/\d{1,2}/\d{4},\d{1,2}:\d\d:\d\d,,mensaje\r\n$)"},
        {"en_US", R"(^\d{1,2}/\d{1,2}/\d{4},\d{1,2}:\d\d:\d\d [AP]M,,mensaje\r\n$)"},
        {"en_GB", R"(^\d\d/\d\d/\d{4},\d\d:\d\d:\d\d,,mensaje\r\n$)"},
        {"de_DE", R"(^\d\d\.\d\d\.\d{4},\d\d:\d\d:\d\d,,mensaje\r\n$)"},
    };
    for (const auto& c : cases) {
        LocaleGuard locale(c.locale);
        const QDate before = QDate::currentDate();
        // RegistroError returns the record as bytes. Every pattern here is plain ASCII, so reading
        // it as UTF-8 is enough to match.
        const QString record = QString::fromUtf8(module->RegistroError(QStringLiteral("mensaje")));
        const QDate after = QDate::currentDate();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.record)).match(record).hasMatch())
            << c.locale << ": " << record.toStdString();
        // The first comma-separated field, parsed back in the same locale, must be the current
        // date.
        const QDate written = ReadShortDate(record.section(u',', 0, 0));
        EXPECT_TRUE(written == before || written == after) << c.locale << ": " << record.toStdString();
    }
}

// The value enters the message through TextOfBytes. The log must hold the original bytes and the
// box the decoded text.
TEST_F(ErrorRoutine, DatabaseBytesReachTheLogAsStoredAndTheBoxDecoded) {
    // A server message quoting a Windows-1252 value, as the client hands it over.
    const QByteArray value("\xD1\x6E\x64\x66\xFA\x20\x61\xF1\x6F");
    Exception e(QStringLiteral("SQL Server Error: Problematic key value is (\"ARTI_DES\" = '") + TextOfBytes(value) +
                QStringLiteral("')"));
    module->ENoManejada(nullptr, e);
    // On failure the log is printed as hex, because its bytes may not print.
    EXPECT_TRUE(log().endsWith(",,SQL Server Error: Problematic key value is (\"ARTI_DES\" = '" + value + "')\r\n"))
        << log().toHex().constData();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: SQL Server Error: Problematic key "
                                                    "value is (\"ARTI_DES\" = 'Ñndfú año')"));
}

// An empty message leaves the last field empty and shows the lead sentence alone.
TEST_F(ErrorRoutine, EmptyMessageRecord) {
    Exception e{QString()};
    module->ENoManejada(nullptr, e);
    EXPECT_TRUE(log().endsWith(",,\r\n"));
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Se presento el siguiente error: "));
}

// A folder that does not exist makes the write fail, but the box is still shown. The lost record
// is not kept for a later write, so the second report writes only its own line.
TEST_F(ErrorRoutine, LogThatCannotBeWrittenLosesOnlyItsRecord) {
    module->DirErrores = dir.path() + QStringLiteral("/missing/folder");
    Exception e(QStringLiteral("first"));
    module->ENoManejada(nullptr, e);
    ASSERT_EQ(dialogs.shown.size(), 1);  // still shown
    module->DirErrores = dir.path();
    Exception again(QStringLiteral("second"));
    module->ENoManejada(nullptr, again);
    EXPECT_TRUE(log().endsWith(",,second\r\n"));
    EXPECT_FALSE(log().contains("first"));
}

// ManejarClientError sets the action to daAbort. It uses the client case, and a dataset without
// fields gives an empty field list.
TEST_F(ErrorRoutine, ClientErrorAbortsAndUsesTheClientCase) {
    TClientDataSet ds(nullptr, QStringLiteral("CX"));
    EDatabaseError e(QStringLiteral("Field 'A' must have a value"));
    TDataAction action = daFail;
    module->ManejarClientError(&ds, e, action);
    EXPECT_EQ(action, daAbort);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Los campos  son obligatorios."));
}

// EAbort passes through HandleException with no box and no record. Any other exception reaches the
// routine in the application case.
TEST_F(ErrorRoutine, ApplicationRoutesEverythingButTheSilentAbort) {
    ASSERT_TRUE(Application);
    EAbort quiet(QStringLiteral("quiet"));
    Application->HandleException(nullptr, quiet);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(log().isEmpty());
    Exception loud(QStringLiteral("loud"));
    Application->HandleException(nullptr, loud);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: loud"));
}

// A fresh module has both connections closed with no login prompt and the stored parameters.
// QBorrar and TArticulo use Tolvane, and QArticulos uses Dalmero. DirErrores and OrigenError start
// empty, and Application->OnException is set once a module exists.
TEST(DataModule, StoredSettings) {
    Tfdqor m(nullptr);
    EXPECT_EQ(m.objectName(), QStringLiteral("fdqor"));
    for (TSQLConnection* c : {m.Tolvane, m.Dalmero}) {
        EXPECT_EQ(c->ConnectionState(), TSQLConnection::csClosed);
        ASSERT_EQ(c->Params.Count(), 13);
        EXPECT_EQ(c->Params.Entries[0], QStringLiteral("BlobSize=-1"));
        EXPECT_EQ(c->Params.Value(QStringLiteral("Interbase TransIsolation")), QStringLiteral("ReadCommited"));
        EXPECT_EQ(c->Params.Value(QStringLiteral("RoleName")), QStringLiteral("RoleName"));
        EXPECT_FALSE(c->LoginPrompt);
    }
    EXPECT_EQ(m.QBorrar->SQLConnection(), m.Tolvane);
    EXPECT_EQ(m.QArticulos->SQLConnection(), m.Dalmero);
    EXPECT_EQ(m.TArticulo->SQLConnection(), m.Tolvane);
    EXPECT_EQ(m.TArticulo->SQL, QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTI_COD = :COD"));
    EXPECT_EQ(m.TArticulo->Params.items.value(0).Value.toByteArray(), QByteArray("01"));
    EXPECT_TRUE(m.DirErrores.isEmpty());
    EXPECT_TRUE(m.OrigenError.isEmpty());
    EXPECT_TRUE(bool(Application->OnException));
}

// A settings file that others may write: its password never reaches the connection, and the
// operator is told why when the data module is made.
TEST(DataModule, PasswordOfASettingsFileOthersMayWriteIsNotUsed) {
    // The world writes only a settings file, which points Dalmero at an ERP database with a user
    // and a password.
    World world(World::Options().WithoutDatabases());
    ASSERT_TRUE(world.Ok());
    world.WriteSettings(World::SettingsText()
                            .ErpDatabase(QStringLiteral("/srv/erp.fdb"))
                            .MoreDalmero(QStringLiteral("User_Name=ERP\nPassword=secreta\n"))
                            .Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup));
    const QString path = world.SettingsFile();
    // Among the group and other bits, only group write is set, so the file counts as writable by
    // others.
    ASSERT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther),
              QFileDevice::WriteGroup);
    DialogRecorder dialogs;

    // Building the module reads the file: Database and User_Name are taken, Password is left
    // empty, and exactly one box names the file.
    Tfdqor m(nullptr);
    EXPECT_EQ(m.Dalmero->Params.Value(QStringLiteral("Database")), QStringLiteral("/srv/erp.fdb"));
    EXPECT_EQ(m.Dalmero->Params.Value(QStringLiteral("User_Name")), QStringLiteral("ERP"));
    EXPECT_EQ(m.Dalmero->Params.Value(QStringLiteral("Password")), QString());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("El archivo de configuración ") + path +
                                         QStringLiteral(" puede ser modificado por otros usuarios; no se usa la clave "
                                                        "que contiene. Permita modificarlo sólo a su dueño (chmod 600)."));
    // The box must never repeat the password it refused to use.
    EXPECT_FALSE(dialogs.shown[0].text.contains(QStringLiteral("secreta")));
}

}  // namespace
