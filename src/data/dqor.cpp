/*
 * Builds the data module that holds two connections and three queries configured from the
 * settings, and routes every reported error through one path. Application exceptions, client
 * dataset errors and provider update errors all reach ManejarError. ManejarError appends a record
 * to an error log file, turns the message into the text shown through TextoError, then beeps and
 * shows it. ConfigurarProviders attaches the dataset and provider handlers over an object tree.
 * The global fdqor points at the instance from the start of its constructor until its destructor.
 */
#include "data/dqor.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/ansitext.h"
#include "platform/dataset/datamodules.h"
#include "platform/posixio.h"
#include "platform/windows/settings.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dialogs.h"
#include "platform/regional.h"
#include "platform/windows/winpath.h"

// Cleared only by the instance it still points at, so destroying an older module leaves a newer
// one's pointer in place.
Tfdqor* fdqor = nullptr;

namespace {

void storeConnectionSettings(TSQLConnection* c, const QString& database, const QString& user, const QString& password) {
    c->ConnectionName = QStringLiteral("IBLocal");
    c->Params.Store(QStringLiteral("Database"), database);
    c->Params.Store(QStringLiteral("Password"), password);
    c->Params.Store(QStringLiteral("User_Name"), user);
}

// Characters a to b (counted from 1) of m are exactly `text`; fails beyond the end of m.
bool charsAre(const QString& m, int a, const QString& text) {
    // Counting from 1 puts character a at index a-1. For example, a = 19 with "violation of
    // PRIMARY" (20 characters) needs at least 38 characters in m.
    return m.size() >= a - 1 + text.size() && QStringView(m).mid(a - 1, text.size()) == text;
}

// The text between the first and the second double quote of m; empty with fewer than two.
QString quotedPart(const QString& m) {
    int first = m.indexOf(u'"');
    if (first < 0) return {};
    int second = m.indexOf(u'"', first + 1);
    if (second < 0) return {};
    // For example, open "C:\x.fdb" failed gives C:\x.fdb.
    return m.mid(first + 1, second - first - 1);
}

}  // namespace

Tfdqor::Tfdqor(QObject* owner) : QObject(owner) {
    fdqor = this;
    setObjectName(QStringLiteral("fdqor"));
    RegisterDataModule(this);

    const Settings& settings = Settings::Current();
    const DatabaseLogin cat = settings.Tolvane();
    // The settings are read once here. With ServerAddress localhost and no Tolvane database named,
    // the catalogue becomes localhost/3050:C:\TIVORA\TOLVANE.FDB.
    const DatabaseLogin erp = settings.Dalmero();
    // Where the settings name no database, the stored locations stand.
    const QString catDatabase = cat.database.isEmpty()
                                    ? settings.ServerAddress() + QStringLiteral("/3050:C:\\TIVORA\\TOLVANE.FDB")
                                    : cat.database;
    // Unlike the catalogue, this fallback is fixed and ignores ServerAddress.
    const QString erpDatabase =
        erp.database.isEmpty() ? QStringLiteral("localhost/3050:C:\\dalmero\\xuv\\dalmero.fdb") : erp.database;

    // Connections and queries get the module as owner, so they are destroyed with it.
    Tolvane = new TSQLConnection(this, QStringLiteral("Tolvane"));
    storeConnectionSettings(Tolvane, catDatabase, cat.userName, cat.password);

    QBorrar = new TSQLQuery(this, QStringLiteral("QBorrar"));
    QBorrar->SetSQLConnection(Tolvane);

    Dalmero = new TSQLConnection(this, QStringLiteral("Dalmero"));
    storeConnectionSettings(Dalmero, erpDatabase, erp.userName, erp.password);

    QArticulos = new TSQLQuery(this, QStringLiteral("QArticulos"));
    QArticulos->SetSQLConnection(Dalmero);

    TArticulo = new TSQLQuery(this, QStringLiteral("TArticulo"));
    TArticulo->SetSQLConnection(Tolvane);
    TArticulo->SQL = QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTI_COD = :COD");
    TParam& cod = TArticulo->Params.Add(QStringLiteral("COD"), ftString, ptInput);
    // COD holds "01" until a caller assigns the code it looks up.
    cod.Value = QByteArray("01");

    for (TSQLQuery* q : {QBorrar, QArticulos, TArticulo}) q->MaxBlobSize = -1;

    // Runs after every component exists, and installs the application-wide exception handler.
    DataModuleCreate(this);

    // Shown only once the module is complete. Without an application object the title is empty.
    if (!settings.Error().isEmpty())
        Dialogs::Show(Dialogs::Kind::Plain, Application ? Application->Title() : QString(), settings.Error());
}

Tfdqor::~Tfdqor() {
    // Connections close their queries first.
    Tolvane->Close();
    Dalmero->Close();
    UnregisterDataModule(this);
    // Clears whatever handler is installed, not only the one DataModuleCreate set. That handler
    // captures this, so it must not outlive the module.
    if (Application && Application->OnException) Application->OnException = nullptr;
    if (fdqor == this) fdqor = nullptr;
}

void Tfdqor::DataModuleCreate(QObject*) {
    if (Application)
        Application->OnException = [this](QObject* sender, Exception& e) { ENoManejada(sender, e); };
}

void Tfdqor::ENoManejada(QObject* Sender, Exception& E) {
    TResolverResponse response = rrSkip;
    // ukModify and the response are placeholders here: the response that ManejarError sets is
    // discarded.
    ManejarError(Sender, nullptr, E, ukModify, response);
}

void Tfdqor::ManejarClientError(TCustomClientDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
    // The failed post, edit or delete is always abandoned before the error is reported.
    Action = daAbort;
    TResolverResponse response = rrSkip;
    ManejarError(nullptr, DataSet, E, ukModify, response);
}

void Tfdqor::ManejarError(QObject* Sender, TCustomClientDataSet* DataSet, Exception& E, TUpdateKind,
                          TResolverResponse& Response) {
    AnotarError(E.Message());
    // The caller's response is always overwritten with rrAbort. The log is written before the
    // dialog, so a record exists even while the box is open.
    Response = rrAbort;
    const QString text = TextoError(Sender, DataSet, E.Message());
    Dialogs::Beep();
    Dialogs::Show(Dialogs::Kind::Error, QStringLiteral("Error"), ShowText(text));
}

QString Tfdqor::TextoError(QObject* Sender, TCustomClientDataSet* DataSet, const QString& M) {
    // The case is chosen by which arguments are null. With no dataset it is the application case,
    // from ENoManejada. With a dataset but no sender it is the client case, from
    // ManejarClientError. With both it is the provider case, from provider handlers.
    if (!DataSet) {
        // Application case.
        const QString lead = QStringLiteral("Se presento el siguiente error: ");
        // Only messages starting with dbExpress are matched against the known texts. Any other
        // message is shown with the lead in front.
        if (!M.startsWith(QLatin1String("dbExpress"))) return lead + M;
        if (M.contains(QLatin1String("Your user name and password are not defined")))
            return QStringLiteral("El nombre de Usuario o la clave son incorrectas.");
        // This older form quotes the file itself, so the first quoted text is the path.
        if (M.contains(QLatin1String("I/O error for file")))
            return QStringLiteral("No se encontró el archivo o la ruta ") + quotedPart(M);
        // Firebird 3 names the operation before the file, so the file is the quoted text after
        // the phrase: "open" on Linux, "CreateFile (open)" on Windows.
        for (const QLatin1String phrase : {QLatin1String("I/O error during \"open\" operation for file"),
                                           QLatin1String("I/O error during \"CreateFile (open)\" operation for file")}) {
            const qsizetype at = M.indexOf(phrase);
            // For example, I/O error during "open" operation for file "/x/y.fdb" has "open" as its
            // first quoted text. Searching after the phrase yields /x/y.fdb.
            if (at >= 0)
                return QStringLiteral("No se encontró el archivo o la ruta ") + quotedPart(M.mid(at + phrase.size()));
        }
        if (M.contains(QLatin1String("Unable to complete network request")))
            return QStringLiteral("No se encontró el equipo servidor con nombre ") + quotedPart(M);
        if (M.contains(QLatin1String("Connection failed")))
            return QStringLiteral("No se encontró el servidor Interbase/Firebird. Verifique Servidor en panel de control y "
                                  "puerto TCP 3050.");
        return lead + M;
    }
    if (!Sender) {
        // Client case.
        if (M.startsWith(QLatin1String("Cannot delete master record wi")))
            return QStringLiteral("Error. Borre antes los detalles dependientes del registro.");
        // Lists the required fields that are still null, each followed by a comma and a blank.
        // With none, the list is empty.
        if (M.startsWith(QLatin1String("Fie"))) {
            QString list;
            for (TField* f : DataSet->Fields())
                if (f->Required && f->IsNull()) list += f->FieldName + QStringLiteral(", ");
            return QStringLiteral("Los campos ") + list + QStringLiteral(" son obligatorios.");
        }
        if (M.startsWith(QLatin1String("key"))) {
            QString list;
            // Index names are split on semicolons with empty parts dropped and trimmed before
            // comparison. Each field is listed at most once, in the dataset's field order.
            const QStringList index = DataSet->IndexFieldNames.split(u';', Qt::SkipEmptyParts);
            for (TField* f : DataSet->Fields())
                for (const QString& name : index)
                    if (SameName(name.trimmed(), f->FieldName)) {
                        list += f->FieldName + u' ';
                        break;
                    }
            return QStringLiteral("Ya existe un registro con el mismo ") + list;
        }
        return M;
    }
    // Provider case.
    auto tableName = [Sender]() {
        auto* provider = qobject_cast<TDataSetProvider*>(Sender);
        QObject* ds = provider ? provider->DataSet() : nullptr;
        // The provider's dataset name without its first character, so a dataset named QArticulos
        // gives Articulos. The result is empty when the sender is not a provider or has no
        // dataset.
        return ds ? ds->objectName().mid(1) : QString();
    };
    // The phrase must start exactly at character 19. The same text elsewhere in the message is not
    // matched.
    if (charsAre(M, 19, QStringLiteral("violation of PRIMARY")))
        return QStringLiteral("Ya existe el registro en la tabla ") + tableName();
    if (charsAre(M, 19, QStringLiteral("violation of FOREIGN")))
        return QStringLiteral("Está borrando o insertando un registro en la tabla ") + tableName() +
               QStringLiteral(" que tiene una relación con otra tabla.");
    return M;
}

QByteArray Tfdqor::RegistroError(const QString& message) const {
    const QDateTime now = QDateTime::currentDateTime();
    // Comma-separated date, time, OrigenError and message, ended with CR LF.
    const QString record = ShortDateText(now.date()) + u',' + LongTimeText(now.time()) + u',' + OrigenError + u',' +
                           message + QStringLiteral("\r\n");
    // Database text quoted in a message goes out with the bytes it came with.
    return BytesOfText(record);
}

void Tfdqor::AnotarError(const QString& message) const {
    // The log never stops a report: whatever fails here loses this record and nothing else.
    // Only a regular file is written: a link at its name is not followed (it could send the
    // record anywhere), and a FIFO or a device is neither waited on nor written to.
    try {
        // The path is built with a backslash and passed through NativePath before encoding.
        const QByteArray path = QFile::encodeName(NativePath(DirErrores + QStringLiteral("\\ERRORES.TXT")));
        struct stat st {};
        // Not even opened when it is something else: opening a FIFO or a device can act on it.
        if (::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return;
        // O_NOFOLLOW makes the open fail on a symbolic link. O_APPEND puts each record at the
        // current end.
        const Descriptor log{::open(path.constData(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666)};
        if (log.fd < 0) return;
        // What was opened, which may have been put there since.
        if (::fstat(log.fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const QByteArray record = RegistroError(message);
            // The result of the write is not checked; a short or failed write only loses this
            // record.
            WriteAll(log.fd, record.constData(), record.size());
        }
    } catch (...) {
    }
}

void Tfdqor::ConfigurarProviders(QObject* root) {
    const QObjectList owned = root->children();
    for (QObject* c : owned) {
        // An object with children is only descended into and never configured itself, even when it
        // is a provider or a client dataset.
        if (!c->children().isEmpty()) {
            ConfigurarProviders(c);
        } else if (auto* provider = qobject_cast<TDataSetProvider*>(c)) {
            provider->OnUpdateError = [this](QObject* Sender, TCustomClientDataSet* DataSet, EUpdateError& E,
                                             TUpdateKind kind, TResolverResponse& Response) {
                ManejarError(Sender, DataSet, E, kind, Response);
            };
        } else if (auto* client = qobject_cast<TClientDataSet*>(c)) {
            // The post, edit and delete errors of each client dataset share one handler that
            // forwards to ManejarClientError.
            client->PacketRecords = 1000;
            auto handler = [this](TCustomClientDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
                ManejarClientError(DataSet, E, Action);
            };
            client->OnPostError = handler;
            client->OnEditError = handler;
            client->OnDeleteError = handler;
        }
    }
}
