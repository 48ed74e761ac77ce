// The whole job from the command line: the built program, run with eleven parameters against
// a world's embedded databases in a real window, uploads at once, shows the upload form until
// the operator closes it, and ends with code 0, leaving the catalogue, the pictures and the
// company's row as they should be. With a window manager, and under a bare X server as a
// scheduled job has it.

#include <gtest/gtest.h>

#include <QDir>

#include "app/xsession.h"
#include "support/files.h"
#include "support/world.h"

namespace {

using xtest::Tool;
using xtest::XSession;
using testfiles::ReadFile;

QByteArray Picture(char seed) {
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 300; ++i) bytes += char(seed + i * 7);  // every byte value may occur
    return bytes + QByteArray("\xFF\xD9", 2);
}

class EndToEnd : public ::testing::TestWithParam<XSession::WindowManager> {};

TEST_P(EndToEnd, ElevenParametersUploadAndTheOperatorClosesTheUploadForm) {
    World world;
    ASSERT_TRUE(world.Ok());
    XSession x(GetParam());
    if (!x.Ok()) GTEST_SKIP() << x.Why();

    // The company's window starts on 15 March 2021 at 08:00:00.
    world.SetCompany(1, QStringLiteral("2021-03-15"), QStringLiteral("'08:00:00'"));
    world.AddArticle({"CAFE01", "Caf\xE9 molido", "PAQ", 1, 2, "4.75", Picture(1), "2024-05-02 10:15:00"});
    world.AddArticle({"TE03", "T\xE9 verde", "CAJA", 1, 4, "3.10", std::nullopt, "2024-01-08 09:00:00"});
    world.AddArticle({"PAN04", "Pan de centeno", "UN", std::nullopt, std::nullopt, "2.35", Picture(9),
                      "2021-03-15 08:00:00"});
    world.AddArticle({"GAL06", "Sin cambios", "PAQ", 3, 2, "1.20", Picture(5), "2021-03-15 07:59:59"});
    // An article already in the catalogue is updated, not duplicated.
    world.ExecCatalogue(QStringLiteral("INSERT INTO ARTICULOS (ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, "
                                       "ARTI_FOTO, ARTI_ACTIVO) VALUES ('CAFE01', 'Viejo', 'UN', 9, 9, NULL, 'N')"));

    const QString password = QStringLiteral("Clave-del-e2e-7Q");
    Tool tool(x, world.DriveC(),
              {world.CatalogueFolder(), QStringLiteral("SYSDBA"), password, QStringLiteral("1"), QStringLiteral("p5"),
               QStringLiteral("p6"), QStringLiteral("p7"), QStringLiteral("p8"), QStringLiteral("p9"),
               QStringLiteral("S"), QStringLiteral("S")});
    ASSERT_TRUE(tool.Running()) << tool.Output().toStdString();

    const QString upload = x.WaitForWindow(tool.Pid(), QStringLiteral("^Productos actualizados$"), 60000);
    ASSERT_FALSE(upload.isEmpty()) << "the upload form did not show: " << tool.Output().toStdString();

    // The password given on the command line is no longer in the process listing; the other
    // parameters are.
    const QByteArray cmdline = tool.Cmdline();
    EXPECT_FALSE(cmdline.contains(password.toLatin1())) << "the password is readable in /proc/<pid>/cmdline";
    EXPECT_TRUE(cmdline.contains(world.CatalogueFolder().toLocal8Bit() + '\0' + "SYSDBA" + '\0'));
    EXPECT_TRUE(cmdline.contains(QByteArray("\0" "1\0p5\0", 6)));

    // Frame and all as stored where a window manager frames it; the stored client area where none does.
    EXPECT_EQ(x.WaitForOuterSize(upload, GetParam() == XSession::kBare ? QSize(854, 461) : QSize(870, 500)),
              GetParam() == XSession::kBare ? QSize(854, 461) : QSize(870, 500));

    // The access form waits behind the upload form; the operator closes the upload form.
    EXPECT_FALSE(x.Windows(tool.Pid(), QStringLiteral("^Actualizar articulos$")).isEmpty());
    ASSERT_TRUE(x.Key(upload, QStringLiteral("alt+F4")));
    ASSERT_TRUE(tool.WaitForEnd()) << "closing the upload form did not end the program";
    EXPECT_EQ(tool.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.ExitCode(), 0) << tool.Output().toStdString();

    // The catalogue: the articles changed at or after the window's start, active, with their
    // picture's address when they have a picture.
    const auto rows = world.Catalogue(QStringLiteral(
        "SELECT ARTI_COD, ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_FOTO, ARTI_ACTIVO FROM ARTICULOS ORDER BY ARTI_COD"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(0).toByteArray(), "CAFE01");
    EXPECT_EQ(rows[0].value(1).toByteArray(), "Caf\xE9 molido");
    EXPECT_EQ(rows[0].value(2).toByteArray(), "PAQ");
    EXPECT_EQ(rows[0].value(3).toLongLong(), 1);
    EXPECT_EQ(rows[0].value(4).toLongLong(), 2);
    EXPECT_EQ(rows[0].value(5).toByteArray(), "http://localhost/tivora/imgarti/1-CAFE01.jpg");
    EXPECT_EQ(rows[0].value(6).toByteArray(), "S");
    EXPECT_EQ(rows[1].value(0).toByteArray(), "PAN04");
    EXPECT_EQ(rows[1].value(5).toByteArray(), "http://localhost/tivora/imgarti/1-PAN04.jpg");
    EXPECT_EQ(rows[2].value(0).toByteArray(), "TE03");
    EXPECT_EQ(rows[2].value(1).toByteArray(), "T\xE9 verde");
    EXPECT_TRUE(rows[2].value(5).isNull());

    // The pictures, byte for byte, and nothing else in the folder.
    EXPECT_EQ(ReadFile(world.ImageFolder() + QStringLiteral("/1-CAFE01.jpg")), Picture(1));
    EXPECT_EQ(ReadFile(world.ImageFolder() + QStringLiteral("/1-PAN04.jpg")), Picture(9));
    EXPECT_EQ(QDir(world.ImageFolder()).entryList(QDir::Files, QDir::Name),
              (QStringList{"1-CAFE01.jpg", "1-PAN04.jpg"}));

    // The window's start as shown goes back onto the company's row.
    const auto company =
        world.Catalogue(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = 1"));
    ASSERT_EQ(company.size(), 1);
    EXPECT_EQ(company[0].value(0).toDate(), QDate(2021, 3, 15));
    EXPECT_EQ(company[0].value(1).toByteArray(), "08:00:00");

    EXPECT_TRUE(world.ReadErrorLog().isEmpty()) << world.ReadErrorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, EndToEnd, ::testing::Values(XSession::kOpenbox, XSession::kBare),
                         [](const auto& info) { return info.param == XSession::kBare ? "NoWindowManager" : "Openbox"; });

}  // namespace
