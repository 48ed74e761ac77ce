#pragma once
// Shared by the tests of the upload form and its run (tests/forms/actarticulos_test.cpp,
// upload_failures_test.cpp, upload_locale_test.cpp): pictures and files to look at, the upload
// form shown modally and closed as the operator closes it, a watch on its status panel, and
// UploadTest, the access form connected as company 3 to a World.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "forms/accesoze.h"
#include "forms/accesoze_fixture.h"
#include "forms/actarticulos.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/speedbutton.h"
#include "support/files.h"
#include "support/world.h"

namespace upload {

// ---------------------------------------------------------------- pictures and files

inline QByteArray Picture(const char* format) {
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// Bytes that are no picture at all, beginning 01 00.
inline const QByteArray kNoPicture = QByteArray("\x01\x00\x7F\x00garbage\r\n\x1A", 14);

// `n` bytes that do not repeat (a picture of that size, as far as any file system can tell).
inline QByteArray Noise(qsizetype n, quint32 seed) {
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = char(seed >> 24);
    }
    return b;
}

inline bool IsRegularFile(const QString& path) {
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

using testfiles::ReadFile;

// A file named by the file system's bytes.
inline QByteArray ReadRaw(const QByteArray& path) {
    QByteArray bytes;
    if (FILE* f = std::fopen(path.constData(), "rb")) {
        char buf[4096];
        while (const size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.append(buf, qsizetype(n));
        std::fclose(f);
        return bytes;
    }
    return QByteArray("<missing>");
}

// Every file below a folder, by its path relative to it.
inline QSet<QString> FilesBelow(const QString& root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// The names in a folder as the file system's bytes (QDir would decode them).
inline QList<QByteArray> RawNames(const QString& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(QFile::encodeName(folder).constData())) {
        while (dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") names << name;
        }
        ::closedir(d);
    }
    return names;
}

// ---------------------------------------------------------------- showing the upload form

enum class How { Salir, CloseRequest, AltF4 };

inline const char* NameOf(How how) {
    switch (how) {
    case How::Salir: return "Salir";
    case How::CloseRequest: return "close request of the window system (close box, system menu)";
    case How::AltF4: return "Alt+F4";
    }
    return "";
}

inline void RequestClose(Tfactarticulos* f, How how) {
    switch (how) {
    case How::Salir: QTest::mouseClick(f->PngSpeedButton1, Qt::LeftButton); break;
    case How::CloseRequest: {
        // What the window manager sends for the close box and the system menu's entry.
        QCloseEvent e;
        QApplication::sendEvent(f->windowHandle(), &e);
        break;
    }
    case How::AltF4: {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : f, Qt::Key_F4, Qt::AltModifier);
        break;
    }
    }
}

// Runs `start`, which shows the upload form modally, and waits for the form's activation; the
// run is that activation, so once the form is the active one the run has ended. `look` then
// sees the form as the operator would, and the form is closed the way asked. A form that is
// never activated or does not close is closed all the same after a while, and the test fails,
// so that nothing blocks.
inline void WithUploadForm(const std::function<void()>& start, const std::function<void(Tfactarticulos*)>& look,
                           How how = How::Salir) {
    QElapsedTimer clock;
    clock.start();
    bool looked = false;
    qint64 closingSince = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Tfactarticulos* f = factarticulos;
        if (!f || !f->Modal()) return;
        if (!looked) {
            if (TForm::ActiveForm() != f) {
                if (clock.elapsed() > 20000) {
                    ADD_FAILURE() << "the upload form was never activated";
                    looked = true;
                    closingSince = clock.elapsed();
                    f->Close();
                }
                return;
            }
            looked = true;
            if (look) look(f);
            closingSince = clock.elapsed();
            RequestClose(f, how);
            return;
        }
        if (clock.elapsed() - closingSince > 5000) {
            ADD_FAILURE() << "the upload form did not close with " << NameOf(how);
            closingSince = clock.elapsed();
            f->Close();
        }
    });
    timer.start();
    start();
}

// Watches the upload form's status panel: its caption at each repaint of the form while the
// panel shows (the repaint sends the form its update request at once, whether or not the
// window is on screen yet: offscreen, the activation comes before the first exposure), when,
// whether the grid then stood on the current article, and how often the panel was shown.
class PanelWatch : public QObject {
public:
    PanelWatch() {
        qApp->installEventFilter(this);
        clock.start();
    }
    ~PanelWatch() override { qApp->removeEventFilter(this); }
    QStringList captions;
    QList<qint64> atNs;
    QList<bool> gridOnCurrent;
    int shown = 0;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) {
            if (auto* form = qobject_cast<Tfactarticulos*>(o); form && form->Panel2->isVisible()) {
                captions << form->Panel2->text();
                atNs << clock.nsecsElapsed();
                gridOnCurrent << (form->DBGridEh2->CurrentRow() == form->CArticulos->RecNo() - 1);
            }
        } else if (e->type() == QEvent::Show && o->objectName() == QLatin1String("Panel2")) {
            if (auto* w = qobject_cast<QWidget*>(o); w && qobject_cast<Tfactarticulos*>(w->window())) ++shown;
        }
        return false;
    }
};

// ---------------------------------------------------------------- the world and the forms

inline const QString kUrl = QStringLiteral("http://localhost/tivora/imgarti/");
inline const QString kSelectArticles =
    QStringLiteral("SELECT ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, ARTI_ACTIVO FROM ARTICULOS "
                   "ORDER BY ARTI_COD");

inline ArticleRow Article(const QByteArray& code, std::optional<QByteArray> foto = std::nullopt,
                          std::optional<qint64> categ = 1) {
    return {code, "Desc " + code, "UN", categ, 2, QStringLiteral("12.50"), std::move(foto),
            QStringLiteral("2020-05-01 12:00:00")};
}

class UploadTest : public acceso::CompanyFixture {
protected:
    // Builds the forms as start-up does and connects as the company; returns the access form.
    Tfaccesoze* Connected(const QString& cia = QStringLiteral("3")) {
        Free();
        Build();
        EXPECT_TRUE(Show());
        Connect(cia);
        EXPECT_TRUE(form->SpeedButton1->isEnabled()) << dialogs.Texts().join(u'\n').toStdString();
        return form;
    }
    // The export button, with the upload form looked at and closed as asked.
    void Export(const std::function<void(Tfactarticulos*)>& look = {}, How how = How::Salir) {
        WithUploadForm([this] { form->SpeedButton1Click(form->SpeedButton1); }, look, how);
    }

    QList<Row> Articles() const { return w.Catalogue(kSelectArticles); }
    std::optional<Row> ArticleIn(const QByteArray& code) const {
        for (const Row& r : Articles())
            if (r.value(0).toByteArray() == code) return r;
        return std::nullopt;
    }
    Row Company() const { return w.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 3")).value(0); }
    QString Image(const QString& name) const { return w.ImageFolder() + u'/' + name; }
    // The error log's records; each ends in CR LF (a message may hold line feeds of its own).
    QList<QByteArray> LogRecords() const {
        QList<QByteArray> records;
        for (const QByteArray& r : w.ReadErrorLog().split('\r'))
            if (!r.trimmed().isEmpty()) records << (r.startsWith('\n') ? r.mid(1) : r);
        return records;
    }

    World& w = world;  // the name these tests use
};

}  // namespace upload
