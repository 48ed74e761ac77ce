// The upload benchmark's measurements, one process each so that every peak memory figure
// belongs to one run alone. bench/run.sh drives them and prints the table.
//
//   upload_bench prepare DIR N S       DIR/erp/dalmero.fdb (sql/erp.sql) with N articles whose
//                                      pictures are S random bytes, and DIR/tolvane-empty.fdb
//                                      (sql/tolvane.sql, company 1 with its window on 1 Jan 2000)
//   upload_bench tool DIR CAT          one upload through the real forms, offscreen (or in a real
//                                      window with QT_QPA_PLATFORM=xcb and DISPLAY), into the
//                                      catalogue CAT/tolvane.fdb; pictures under CAT/c
//   upload_bench minimal DIR CAT       the least loop over the same client library that does the
//                                      same work per article: lookup, insert or update in a
//                                      transaction of its own, picture file (written whole under
//                                      a name of its own, flushed, renamed)
//   upload_bench isql-script DIR OUT   the baseline's script: per article one UPDATE OR INSERT
//                                      and one COMMIT
//   upload_bench syncwrite DIR         the time of one synchronous page write in DIR
//
// Databases go through the server when BENCH_SERVER names it (localhost/3050), as BENCH_USER
// with BENCH_PASSWORD; otherwise they are opened embedded. Files that the server will serve
// are made embedded first, owned by BENCH_USER, and never opened embedded again.
// Each measurement prints one line: RESULT key=value ...

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "platform/widgets/application.h"
#include "platform/windows/cmdline.h"
#include "platform/widgets/dialogs.h"
#include "platform/windows/settings.h"
#include "platform/widgets/speedbutton.h"
#include "platform/firebird/sqlconnection.h"
#include "support/files.h"
#include "support/testdb.h"

#include "rawclient.h"

namespace {

// The window's start stored for company 1, and the change time of every article after it.
const char* const kWindowDate = "2000-01-01";
const char* const kChangeTime = "2020-01-01 00:00:00";
const char* const kCompany = "1";

QString Env(const char* name) { return qEnvironmentVariable(name); }
QString Server() { return Env("BENCH_SERVER"); }
QString User() { return Env("BENCH_USER").isEmpty() ? QStringLiteral("SYSDBA") : Env("BENCH_USER"); }
QString Password() { return Env("BENCH_PASSWORD"); }
QString DbName(const QString& path) { return Server().isEmpty() ? path : Server() + u':' + path; }

QString ErpFile(const QString& dir) { return QDir(dir).absoluteFilePath(QStringLiteral("erp/dalmero.fdb")); }
QString TemplateFile(const QString& dir) { return QDir(dir).absoluteFilePath(QStringLiteral("tolvane-empty.fdb")); }

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
    std::fclose(f);
    return value;
}

// Milliseconds since the process started (the kernel keeps its start in clock ticks).
double MsSinceProcessStart() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const size_t got = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[got] = 0;
    const char* p = std::strrchr(buf, ')');  // the command name may hold blanks
    if (!p) return -1;
    unsigned long long start = 0;
    int field = 2;
    for (const char* tok = std::strtok(const_cast<char*>(p + 1), " "); tok; tok = std::strtok(nullptr, " "))
        if (++field == 22) start = std::strtoull(tok, nullptr, 10);
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const double now = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    return (now - double(start) / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "upload_bench: %s\n", qPrintable(what));
    std::exit(1);
}

// ------------------------------------------------------------------ the raw client

// An attachment of the raw client. forcedWrites: unset leaves the database's setting.
fb::Attachment Attach(const QString& name, std::optional<bool> forcedWrites = {}) {
    fb::AttachOptions options;
    options.user = User();
    options.password = Password();
    options.forcedWrites = forcedWrites;
    const QByteArray file = name.toLocal8Bit();
    try {
        return fb::Attachment(fb::Client::Default(), file, options);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("%1: ").arg(name) + e.Message(), e.ErrorCode(), e.SqlState());
    }
}

// The transaction settings of the tool's connections: read committed, no record versions,
// waiting on locks, read and write (the defaults).
const fb::TransactionOptions kWriting;

QByteArray Code(int i) { return QByteArray("A") + QByteArray::number(i + 1).rightJustified(7, '0'); }

// ------------------------------------------------------------------ prepare

int Prepare(const QString& dir, int n, qsizetype size) {
    if (!Server().isEmpty() && Env("BENCH_USER").isEmpty()) Fail(QStringLiteral("BENCH_USER is needed with BENCH_SERVER"));
    QDir().mkpath(dir + QStringLiteral("/erp"));
    // Files are always made embedded; the server only ever sees them afterwards.
    const QString server = Server();
    qunsetenv("BENCH_SERVER");
    const double t0 = Now();

    // The catalogue template: empty articles, company 1 whose window starts on 1 Jan 2000.
    const QString tmpl = TemplateFile(dir);
    QFile::remove(tmpl);
    testdb::CreateDatabase(tmpl, testdb::ReadSource(QStringLiteral("sql/tolvane.sql")), User(), true);
    {
        TSQLConnection conn(nullptr);
        conn.Params.SetValue(QStringLiteral("Database"), tmpl);
        conn.Params.SetValue(QStringLiteral("User_Name"), User());
        conn.Execute(QStringLiteral("INSERT INTO COMPANIA (COMP_ID, COMP_NOMBRE, COMP_FECACT, COMP_HORACT) "
                                    "VALUES (%1, 'Compania de prueba', '%2', '00:00:00')")
                         .arg(QLatin1String(kCompany), QLatin1String(kWindowDate)));
    }

    // The ERP: filled in a few large transactions with forced writes off (the fill is not
    // measured), then forced writes on again like every database of the benchmark.
    const QString erp = ErpFile(dir);
    QFile::remove(erp);
    testdb::CreateDatabase(erp, testdb::ReadSource(QStringLiteral("sql/erp.sql")), User(), false);
    {
        fb::Attachment db = Attach(erp);
        fb::Transaction tra(db, kWriting);
        fb::Statement ins = PrepareStatement(db, tra,
                                    "INSERT INTO ARTICULO (CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, PRECIO, FOTO, "
                                    "ACTIVO, FECHA_CAMBIO) VALUES (?, ?, ?, ?, ?, ?, ?, 'S', CAST(? AS TIMESTAMP))");
        Message in(ins.InputMetadata());
        std::mt19937_64 random(20200423);
        std::vector<quint64> picture(size_t((size + 7) / 8));
        for (int i = 0; i < n; ++i) {
            for (quint64& w : picture) w = random();
            const ISC_QUAD id = fb::Blob::Store(
                db, tra, QByteArray::fromRawData(reinterpret_cast<const char*>(picture.data()), size));
            in.SetText(0, Code(i));
            in.SetText(1, QByteArray("Articulo de prueba numero ") + QByteArray::number(i + 1));
            in.SetText(2, QByteArray(i % 3 ? "UN" : "KG"));
            in.SetInt(3, i % 100);
            in.SetInt(4, i % 10);
            in.SetInt(5, qint64(i) * 125);  // DECIMAL(15,2): hundredths
            in.SetQuad(6, id);
            in.SetText(7, QByteArray(kChangeTime));
            ins.Execute(tra, in.meta, in.buf.data());
            if (i % 2000 == 1999) tra.CommitRetaining();
        }
        ins.Free();
        tra.Commit();
        db.Detach();
    }
    Attach(erp, true).Detach();
    std::printf("RESULT kind=prepare n=%d size=%lld seconds=%.3f\n", n, qlonglong(size), Now() - t0);
    if (!server.isEmpty()) qputenv("BENCH_SERVER", server.toLocal8Bit());
    return 0;
}

// ------------------------------------------------------------------ the tool, through its forms

void WriteFile(const QString& path, const QByteArray& bytes, bool ownerOnly = false) {
    if (!testfiles::WriteFile(path, bytes)) Fail(QStringLiteral("cannot write ") + path);
    if (ownerOnly) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// With BENCH_PHASES set: where an article's time goes, from the signals of the upload form's
// datasets and the repaint before each picture. Lookup: from the move to the next article to
// the target dataset open again; apply: from its post to the repaint; file: the rest.
struct Phases {
    double lookup = 0, edit = 0, apply = 0, rest = 0, mark = 0, source = 0;
    int step = 0;  // 0 moved, 1 looked up, 2 posted
    bool wasInactive = false;
    void Watch(Tfactarticulos* form, double start) {
        mark = start;
        QObject::connect(form->CArticulos, &TCustomClientDataSet::RecordMoved, form, [this, form] {
            if (!form->CArticulos->Active()) return;
            const double t = Now();
            if (source == 0) source = t - mark;
            else rest += t - mark;
            mark = t;
            step = 0;
        });
        QObject::connect(form->Carticuloze, &TCustomClientDataSet::StateChanged, form, [this, form] {
            const TDataSetState s = form->Carticuloze->State();
            const double t = Now();
            if (s == dsInactive) wasInactive = true;
            if (s == dsBrowse && step == 0 && wasInactive) {
                lookup += t - mark;
                mark = t;
                step = 1;
                wasInactive = false;
            } else if (s == dsBrowse && step == 1) {
                edit += t - mark;
                mark = t;
                step = 2;
            }
        });
    }
    void Painted() {
        if (step != 2) return;
        const double t = Now();
        apply += t - mark;
        mark = t;
        step = 3;
    }
};

// Closes the upload form as soon as its activation (the upload run) has returned, and notes when.
// The run begins by showing the status panel, whichever way the activation came (the window
// system's or the form's own, without a window manager).
class UploadCloser : public QObject {
public:
    double ended = 0;
    bool activated = false;
    Phases* phases = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        const bool panel = watched->objectName() == QLatin1String("Panel2");
        auto* form = panel ? qobject_cast<Tfactarticulos*>(watched->parent()) : nullptr;
        if (phases && form && e->type() == QEvent::Paint) phases->Painted();
        if (form && e->type() == QEvent::Show && !activated) {
            activated = true;
            if (phases) phases->Watch(form, Now());
            // The run takes no messages: this runs once it has returned.
            QTimer::singleShot(0, form, [this, form] {
                ended = Now();
                form->Close();
            });
        }
        return QObject::eventFilter(watched, e);
    }
};

class PaintWatch : public QObject {
public:
    double paintedMs = -1;
    long rssKb = -1;
    QEventLoop* loop = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && paintedMs < 0) {
            paintedMs = MsSinceProcessStart();
            rssKb = StatusKb("VmRSS");
            if (loop) QTimer::singleShot(0, loop, &QEventLoop::quit);  // once the paint is done
        }
        return false;
    }
};

int Tool(const QString& dir, const QString& cat, int argc, char** argv) {
    const QString root = QDir(cat).absolutePath();
    const QString driveC = root + QStringLiteral("/c");
    for (const QString& f : {driveC + QStringLiteral("/tivora"), driveC + QStringLiteral("/wamp/www/tivora/imgarti")})
        QDir().mkpath(f);
    const QString catalogueFolder = DbName(root);
    WriteFile(driveC + QStringLiteral("/tivora/SERVIDORES.cfg"), (catalogueFolder + QStringLiteral("\r\n")).toLocal8Bit());
    WriteFile(root + QStringLiteral("/registry.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\VKT\\Tivora]\r\n"
              "\"Directorio\"=\"c:\\\\tivora\"\r\n");
    QString ini = QStringLiteral("[Drives]\nC=%1\n\n[Tolvane]\nServerAddress=localhost\n\n[Dalmero]\nDatabase=%2\n"
                                 "User_Name=%3\n")
                      .arg(driveC, DbName(ErpFile(QDir(dir).absolutePath())), User());
    if (!Password().isEmpty()) ini += QStringLiteral("Password=") + Password() + u'\n';
    WriteFile(root + QStringLiteral("/tivora.ini"), ini.toLocal8Bit(), true);
    qputenv("TIVORA_REGISTRY", (root + QStringLiteral("/registry.reg")).toLocal8Bit());
    qputenv("TIVORA_SETTINGS", (root + QStringLiteral("/tivora.ini")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(driveC);
    alarm(3 * 3600);  // a run that hangs ends here rather than holding the script

    // Whatever the program would show goes to the output, and the run counts as failed.
    QStringList shown;
    Dialogs::SetHooks({[&shown](const Dialogs::Shown& s) {
                           shown << s.text;
                           std::fprintf(stderr, "upload_bench: the program shows: %s\n", qPrintable(s.text));
                           return true;
                       },
                       [] {}, [](QDialog*) { return 0; }});

    // As the program starts: its own name alone on the command line, so nothing runs by itself.
    InitCommandLine(1, argv);
    TApplication app(argc, argv);
    auto* form = new Tfaccesoze();
    app.MainForm = form;
    new Tfdqor(&app);

    PaintWatch paint;
    form->installEventFilter(&paint);
    QEventLoop waitPaint;
    paint.loop = &waitPaint;
    QTimer::singleShot(30000, &waitPaint, &QEventLoop::quit);
    form->show();
    if (paint.paintedMs < 0) waitPaint.exec();
    paint.loop = nullptr;
    if (paint.paintedMs < 0) Fail(QStringLiteral("the access form was never painted"));

    // The operator's entries, then leaving the company field.
    form->Servidor->setCurrentIndex(form->Servidor->findText(catalogueFolder));
    if (form->Servidor->currentText() != catalogueFolder) Fail(QStringLiteral("the server list lacks ") + catalogueFolder);
    form->Tusua->setText(User());
    form->TClave->setText(Password().isEmpty() ? QStringLiteral("embedded") : Password());
    form->Cia->setText(QLatin1String(kCompany));
    const double c0 = Now();
    form->CiaExit(form->Cia);
    const double connectSeconds = Now() - c0;
    if (!fdqor->Tolvane->Connected()) Fail(QStringLiteral("could not connect: ") + shown.join(u' '));

    UploadCloser closer;
    Phases phases;
    if (!qEnvironmentVariableIsEmpty("BENCH_PHASES")) closer.phases = &phases;
    app.installEventFilter(&closer);
    const double t0 = Now();
    form->SpeedButton1Click(form->SpeedButton1);
    const double seconds = closer.ended - t0;
    const long peakKb = StatusKb("VmHWM");
    if (!closer.activated) Fail(QStringLiteral("the upload form was never activated"));

    const auto rows = fdqor->Tolvane->Query(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")).rows;
    const qlonglong stored = rows.isEmpty() ? -1 : rows[0].value(0).toLongLong();
    const qsizetype files =
        QDir(driveC + QStringLiteral("/wamp/www/tivora/imgarti")).entryList(QDir::Files | QDir::NoDotAndDotDot).size();
    const auto erp = fdqor->Dalmero->Query(QStringLiteral("SELECT COUNT(*) FROM ARTICULO")).rows;
    const qlonglong articles = erp.isEmpty() ? -1 : erp[0].value(0).toLongLong();
    std::printf("RESULT kind=tool n=%lld seconds=%.3f rate=%.1f peak_kb=%ld paint_ms=%.0f start_rss_kb=%ld "
                "connect_ms=%.0f rows=%lld files=%lld errors=%lld\n",
                articles, seconds, seconds > 0 ? double(articles) / seconds : 0.0, peakKb, paint.paintedMs,
                paint.rssKb, connectSeconds * 1000, stored, qlonglong(files), qlonglong(shown.size()));
    if (closer.phases)
        std::printf("PHASES source_s=%.3f lookup_ms=%.3f edit_ms=%.3f apply_ms=%.3f file_next_ms=%.3f\n",
                    phases.source, 1000 * phases.lookup / double(articles), 1000 * phases.edit / double(articles),
                    1000 * phases.apply / double(articles), 1000 * phases.rest / double(articles));
    std::fflush(stdout);

    delete fdqor;
    delete faccesoze;
    return shown.isEmpty() && stored == articles && files == articles ? 0 : 1;
}

// ------------------------------------------------------------------ the least loop

int Minimal(const QString& dir, const QString& cat) {
    const QString root = QDir(cat).absolutePath();
    const QString images = root + QStringLiteral("/c/wamp/www/tivora/imgarti/");
    QDir().mkpath(images);
    const QByteArray urlBase = "http://localhost/tivora/imgarti/";
    const QByteArray prefix = QByteArray(kCompany) + '-';

    const double t0 = Now();
    fb::Attachment erp = Attach(DbName(ErpFile(QDir(dir).absolutePath())));
    fb::Attachment db = Attach(DbName(root + QStringLiteral("/tolvane.fdb")));
    std::vector<char> chunk(65535);

    fb::Transaction readTra(erp, kWriting);
    fb::Statement source = PrepareStatement(erp, readTra,
                                   "SELECT CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, FOTO "
                                   "FROM ARTICULOS_OSTRAVELA('2000-01-01', '00:00:00')");
    Message row(source.OutputMetadata());
    fb::Cursor cursor = source.Open(readTra, nullptr, nullptr);

    fb::Transaction prepTra(db, kWriting);
    fb::Statement lookup = PrepareStatement(db, prepTra, "SELECT * FROM ARTICULOS WHERE ARTI_COD = ?");
    fb::Statement insert = PrepareStatement(db, prepTra,
                                   "INSERT INTO ARTICULOS (ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, "
                                   "ARTI_ACTIVO) VALUES (?, ?, ?, ?, ?, ?, ?)");
    fb::Statement update = PrepareStatement(db, prepTra,
                                   "UPDATE ARTICULOS SET ARTI_DES = ?, ARTI_UNIDAD = ?, CATE_ID = ?, SUCA_ID = ?, "
                                   "ARTI_FOTO = ?, ARTI_ACTIVO = ? WHERE ARTI_COD = ?");
    Message key(lookup.InputMetadata());
    Message found(lookup.OutputMetadata());
    Message ins(insert.InputMetadata());
    Message upd(update.InputMetadata());
    prepTra.Commit();

    qlonglong articles = 0, inserted = 0;
    while (cursor.Fetch(row.buf.data())) {
        ++articles;
        const QByteArray code = row.Text(0);
        const bool withPicture = !row.IsNull(5);
        const QByteArray picture = withPicture ? GetBlob(erp, readTra, row.Quad(5), chunk) : QByteArray();
        const QByteArray name = prefix + code + ".jpg";
        const QByteArray url = urlBase + name;

        fb::Transaction tra(db, kWriting);
        key.SetText(0, code);
        fb::Cursor rs = lookup.Open(tra, key.meta, key.buf.data());
        const bool exists = rs.Fetch(found.buf.data());
        rs.Close();
        const ISC_QUAD urlId = fb::Blob::Store(db, tra, url);
        Message& m = exists ? upd : ins;
        const unsigned first = exists ? 0 : 1;
        if (!exists) m.SetText(0, code);
        m.SetText(first + 0, row.IsNull(1) ? QByteArray() : row.Text(1));
        m.SetText(first + 1, row.IsNull(2) ? QByteArray() : row.Text(2));
        m.SetInt(first + 2, row.IsNull(3) ? 0 : row.Int(3));
        m.SetInt(first + 3, row.IsNull(4) ? 0 : row.Int(4));
        if (withPicture) m.SetQuad(first + 4, urlId);
        else m.SetNull(first + 4, true);
        m.SetText(first + 5, QByteArray("S"));
        if (exists) m.SetText(6, code);
        (exists ? update : insert).Execute(tra, m.meta, m.buf.data());
        tra.Commit();
        if (!exists) ++inserted;

        if (withPicture) {
            // As the tool must write it: whole under a name of its own, flushed, then renamed.
            const QByteArray path = QFile::encodeName(images) + name;
            const QByteArray temporary = QFile::encodeName(images) + ".minimal.tmp";
            const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, picture.constData(), size_t(picture.size())) != picture.size() ||
                ::fdatasync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0)
                Fail(QStringLiteral("cannot write ") + QString::fromLocal8Bit(path));
        }
    }
    cursor.Close();
    for (fb::Statement* s : {&source, &lookup, &insert, &update}) s->Free();
    readTra.Commit();
    const double seconds = Now() - t0;
    std::printf("RESULT kind=minimal n=%lld seconds=%.3f rate=%.1f peak_kb=%ld inserted=%lld\n", articles, seconds,
                seconds > 0 ? double(articles) / seconds : 0.0, StatusKb("VmHWM"), inserted);
    return 0;
}

// ------------------------------------------------------------------ the baseline's script

QByteArray Literal(const QByteArray& text) {
    QByteArray doubled = text;
    doubled.replace('\'', "''");
    return '\'' + doubled + '\'';
}

int IsqlScript(const QString& dir, const QString& out) {
    TSQLConnection erp(nullptr);
    erp.Params.SetValue(QStringLiteral("Database"), DbName(ErpFile(QDir(dir).absolutePath())));
    erp.Params.SetValue(QStringLiteral("User_Name"), User());
    erp.Params.SetValue(QStringLiteral("Password"), Password());
    const auto rows = erp.Query(QStringLiteral("SELECT CODIGO, DESCRIPCION, UNIDAD, CATEG, SUBCATEG, "
                                               "CASE WHEN FOTO IS NULL THEN 0 ELSE 1 END "
                                               "FROM ARTICULOS_OSTRAVELA('2000-01-01', '00:00:00')"))
                          .rows;
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(QStringLiteral("cannot write ") + out);
    QByteArray text;
    for (const Row& r : rows) {
        const QByteArray code = r.value(0).toByteArray();
        const QByteArray url = r.value(5).toLongLong()
                                   ? Literal("http://localhost/tivora/imgarti/" + QByteArray(kCompany) + '-' + code + ".jpg")
                                   : QByteArray("NULL");
        text += "UPDATE OR INSERT INTO ARTICULOS (ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, "
                "ARTI_ACTIVO) VALUES (" +
                Literal(code) + ", " + Literal(r.value(1).toByteArray()) + ", " + Literal(r.value(2).toByteArray()) +
                ", " + QByteArray::number(r.value(3).toLongLong()) + ", " + QByteArray::number(r.value(4).toLongLong()) +
                ", " + url + ", 'S') MATCHING (ARTI_COD);\nCOMMIT;\n";
        if (text.size() > (1 << 20)) {
            f.write(text);
            text.clear();
        }
    }
    f.write(text);
    std::printf("RESULT kind=script n=%lld\n", qlonglong(rows.size()));
    return 0;
}

// ------------------------------------------------------------------ one synchronous page write

// The engine writes its pages with O_DSYNC when forced writes are on: time that for pages
// spread over a file in the same folder as the databases.
int SyncWrite(const QString& dir) {
    const QByteArray path = QFile::encodeName(QDir(dir).absoluteFilePath(QStringLiteral("syncwrite.tmp")));
    constexpr int kPage = 8192, kPages = 2048, kWrites = 400;
    std::vector<char> page(kPage, 'x');
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail(QStringLiteral("cannot create ") + QString::fromLocal8Bit(path));
        for (int i = 0; i < kPages; ++i)
            if (::write(fd, page.data(), kPage) != kPage) Fail(QStringLiteral("cannot fill the page file"));
        ::fsync(fd);
        ::close(fd);
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_DSYNC | O_CLOEXEC);
    if (fd < 0) Fail(QStringLiteral("cannot open the page file"));
    std::mt19937 random(7);
    std::vector<double> times;
    for (int i = 0; i < kWrites; ++i) {
        const off_t at = off_t(random() % kPages) * kPage;
        const double t = Now();
        if (::pwrite(fd, page.data(), kPage, at) != kPage) Fail(QStringLiteral("cannot write the page file"));
        times.push_back(Now() - t);
    }
    ::close(fd);
    ::unlink(path.constData());
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("RESULT kind=syncwrite write_us=%.1f limit_rate=%.1f\n", median * 1e6, 1.0 / (4 * median));
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: upload_bench prepare DIR N S | tool DIR CAT | minimal DIR CAT | isql-script DIR OUT | "
                 "syncwrite DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    try {
        if (command == QLatin1String("prepare") && argc == 5)
            return Prepare(dir, std::atoi(argv[3]), std::atoll(argv[4]));
        if (command == QLatin1String("tool") && argc == 4) return Tool(dir, QString::fromLocal8Bit(argv[3]), argc, argv);
        if (command == QLatin1String("minimal") && argc == 4) return Minimal(dir, QString::fromLocal8Bit(argv[3]));
        if (command == QLatin1String("isql-script") && argc == 4)
            return IsqlScript(dir, QString::fromLocal8Bit(argv[3]));
        if (command == QLatin1String("syncwrite") && argc == 3) return SyncWrite(dir);
    } catch (const Exception& e) {
        Fail(e.Message());
    }
    return Usage();
}
