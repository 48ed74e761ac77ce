// The upload window (the date and time from which changed articles are uploaded) in each
// locale of the tool's users: from the company row to the access form, into the ERP's statement
// and back onto the company row unchanged; and the quoting of the statements built from it.

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDateTime>
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "forms/accesoze.h"
#include "forms/actarticulos.h"
#include "forms/upload_fixture.h"
#include "platform/regional.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"
#include "support/locales.h"
#include "support/world.h"

namespace {

using namespace upload;

// ================================================================ the window in every locale

// A run in each locale of the tool's users: the company's stored window shows in the date
// picker and the time field, the ERP gets exactly those, only the articles changed since that
// moment are uploaded, and the company row keeps exactly the date and time shown.
class UploadInLocale : public UploadTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        UploadTest::SetUp();
        if (HasFatalFailure()) return;
        locale.emplace(GetParam());
        w.SetDateOrder();
    }
    void TearDown() override {
        locale.reset();  // the earlier locale is back before the forms go
        UploadTest::TearDown();
    }

    std::optional<LocaleGuard> locale;
};

TEST_P(UploadInLocale, WindowRoundTripsExactlyAndBoundsTheArticles) {
    struct Window {
        QDate date;
        const char* time;
        const char* shown[5];  // the picker's text in C, es_ES, en_US, en_GB and de_DE
    } const windows[] = {
        {QDate(2021, 3, 5), "08:15:00", {"5 Mar 2021", "5/3/2021", "3/5/2021", "05/03/2021", "05.03.2021"}},
        {QDate(2021, 3, 15), "23:06:18", {"15 Mar 2021", "15/3/2021", "3/15/2021", "15/03/2021", "15.03.2021"}},
        {QDate(1969, 7, 20), "20:17:40", {"20 Jul 1969", "20/7/1969", "7/20/1969", "20/07/1969", "20.07.1969"}},
        {QDate(50, 6, 15), "10:30:00", {"15 Jun 0050", "15/6/0050", "6/15/0050", "15/06/0050", "15.06.0050"}},
        {QDate(9999, 12, 31), "23:59:58", {"31 Dec 9999", "31/12/9999", "12/31/9999", "31/12/9999", "31.12.9999"}},
    };
    const int column = int(std::find_if(std::begin(kLocales), std::end(kLocales),
                                        [](const char* l) { return qstrcmp(l, GetParam()) == 0; }) -
                           std::begin(kLocales));
    ASSERT_LT(column, 5);
    for (const Window& win : windows) {
        const QString time = QString::fromLatin1(win.time);
        const QDateTime moment(win.date, QTime::fromString(time, QStringLiteral("HH:mm:ss")));
        SCOPED_TRACE(moment.toString(Qt::ISODate).toStdString());
        auto stamp = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
        w.ExecErp(QStringLiteral("DELETE FROM ARTICULO"));
        w.ExecCatalogue(QStringLiteral("DELETE FROM ARTICULOS"));
        w.AddArticle({"ANTES", "Un segundo antes", "UN", 1, 1, "1.00", std::nullopt, stamp(moment.addSecs(-1))});
        w.AddArticle({"EN", "En el momento", "UN", 1, 1, "1.00", std::nullopt, stamp(moment)});
        w.AddArticle({"DESPUES", "Un segundo despues", "UN", 1, 1, "1.00", std::nullopt, stamp(moment.addSecs(1))});
        w.SetCompany(3, win.date.toString(QStringLiteral("yyyy-MM-dd")), u'\'' + time + u'\'');

        Tfaccesoze* f = Connected();
        const QString shown = QString::fromUtf8(win.shown[column]);
        EXPECT_EQ(f->EFecIni->date(), win.date);
        EXPECT_EQ(f->EFecIni->text(), shown);
        EXPECT_EQ(f->EHora->Text(), time);
        Export([&](Tfactarticulos* form) {
            EXPECT_EQ(form->CArticulos->CommandText,
                      QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('%1','%2')").arg(shown, time));
        });
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
        QList<QByteArray> codes;
        for (const Row& r : Articles()) codes << r.value(0).toByteArray();
        EXPECT_EQ(codes, (QList<QByteArray>{"DESPUES", "EN"}));
        EXPECT_EQ(Company(), (Row{win.date, QByteArray(win.time)}));
        Free();
        dialogs.Clear();
    }
}

TEST_P(UploadInLocale, CompanyWithoutRowUploadsFromDayZero) {
    w.AddArticle({"A1899", "El dia cero", "UN", 1, 1, "1.00", std::nullopt, "1899-12-30 00:00:00"});
    w.AddArticle({"A1898", "Antes del dia cero", "UN", 1, 1, "1.00", std::nullopt, "1899-12-29 23:59:59"});
    w.AddArticle({"A2024", "Reciente", "UN", 1, 1, "1.00", std::nullopt, "2024-01-01 00:00:00"});
    Tfaccesoze* f = Connected(QStringLiteral("7"));
    EXPECT_EQ(f->EFecIni->date(), QDate(1899, 12, 30));
    EXPECT_TRUE(f->EFecIni->text().endsWith(QStringLiteral("1899"))) << f->EFecIni->text().toStdString();
    Export();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
    QList<QByteArray> codes;
    for (const Row& r : Articles()) codes << r.value(0).toByteArray();
    EXPECT_EQ(codes, (QList<QByteArray>{"A1899", "A2024"}));
}

TEST_P(UploadInLocale, OtherColumnTypesKeepTheWindowToo) {
    // A catalogue whose company row holds the date as text and the time as a time.
    w.ExecCatalogue(QStringLiteral("DROP TABLE COMPANIA"));
    w.ExecCatalogue(QStringLiteral("CREATE TABLE COMPANIA (COMP_ID INTEGER NOT NULL PRIMARY KEY, COMP_NOMBRE VARCHAR(60), "
                                   "COMP_FECACT VARCHAR(30), COMP_HORACT TIME)"));
    w.ExecCatalogue(QStringLiteral("INSERT INTO COMPANIA VALUES (3, 'Texto', ?, '09:05:07')"),
                    {ShortDateText(QDate(2021, 3, 15)).toUtf8()});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        Tfaccesoze* f = Connected();
        EXPECT_EQ(f->EFecIni->date(), QDate(2021, 3, 15));
        EXPECT_EQ(f->EHora->Text(), QStringLiteral("09:05:07"));
        Export();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.Texts().join(u'\n').toStdString();
        EXPECT_EQ(Company().value(1), QVariant(QTime(9, 5, 7)));
        Free();
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, UploadInLocale, ::testing::ValuesIn(kLocales),
                         [](const auto& info) { return std::string(info.param); });

// ================================================================ the statements built from it

TEST(UploadStatements, QuotesAreDoubledInsideTheirLiterals) {
    EXPECT_EQ(Tfactarticulos::LiteralSQL(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
    EXPECT_EQ(Tfactarticulos::LiteralSQL(QString()), QStringLiteral("''"));
    EXPECT_EQ(Tfactarticulos::SentenciaOrigen(QStringLiteral("20/04/2020"), QStringLiteral("10:30:00")),
              QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('20/04/2020','10:30:00')"));
    EXPECT_EQ(Tfactarticulos::SentenciaOrigen(QStringLiteral("20'04"), QStringLiteral("10:'30")),
              QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA('20''04','10:''30')"));
    EXPECT_EQ(Tfactarticulos::SentenciaCompania(QStringLiteral("'); DROP TABLE X; --")),
              QStringLiteral("UPDATE COMPANIA SET COMP_FECACT = :COMP_FECACT, COMP_HORACT = '''); DROP TABLE X; --' "
                             "WHERE COMP_ID = :COMP_ID"));
}

}  // namespace
