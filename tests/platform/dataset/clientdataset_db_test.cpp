// Providers and client datasets over a real embedded catalogue database: lookups, inserts and
// updates in where-all mode, refused changes, provider errors, blobs, default fields.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <unistd.h>

#include "platform/firebird/blobspill.h"

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/datamodules.h"
#include "platform/dataset/provider.h"
#include "platform/firebird/sqlconnection.h"
#include "support/testdb.h"
#include "support/checks.h"
#include "support/environment.h"

namespace {

// The two rows leave different columns null: A1 has no unit, category or picture, and A2 has no
// SUCA_ID or price. Where-all statements must therefore match nulls. The default and the check on
// ARTI_ACTIVO show whether an insert named that column, and let a test provoke a refused update.
const char* kSchema = R"(
CREATE TABLE ARTICULOS (
  ARTI_COD VARCHAR(20) NOT NULL PRIMARY KEY,
  ARTI_DES VARCHAR(100) NOT NULL,
  ARTI_UNIDAD VARCHAR(10),
  CATE_ID SMALLINT,
  SUCA_ID SMALLINT,
  ARTI_FOTO BLOB SUB_TYPE 0,
  ARTI_ACTIVO CHAR(1) DEFAULT 'N' CHECK (ARTI_ACTIVO IN ('S', 'N')),
  ARTI_PRECIO NUMERIC(15,2)
);
INSERT INTO ARTICULOS VALUES ('A1', 'uno', NULL, NULL, 3, NULL, 'S', 12.50);
INSERT INTO ARTICULOS VALUES ('A2', 'dos', 'UN', 1, NULL, NULL, 'N', NULL);
)";

// The data module's side (a module "fdqor" with its connection and queries) and a form with
// the two provider/client pairs that the system uses.
class CatalogueDb : public ::testing::Test {
protected:
    // Each test gets a new database in its own folder. The module is registered under "fdqor" so
    // that providers can resolve "fdqor.TArticulo" and "fdqor.QBorrar" by name, and each client
    // reaches its provider by name too.
    void SetUp() override {
        ASSERT_TRUE(dir.IsValid());
        const QString path = dir.Create("tolvane.fdb", kSchema);
        ASSERT_FALSE(path.isEmpty());
        module.setObjectName("fdqor");
        RegisterDataModule(&module);
        conn->Params.SetValue("Database", path);
        tarticulo->SetSQLConnection(conn);
        tarticulo->SQL = "SELECT * FROM ARTICULOS WHERE ARTI_COD = :COD";
        // The parameter's value as set here is what FetchParams hands to the client, as the first
        // test checks.
        tarticulo->Params.Add("COD", ftString, ptInput).Value = QByteArray("01");
        qborrar->SetSQLConnection(conn);

        pArticuloze->DataSetName = "fdqor.TArticulo";
        cArticuloze->ProviderName = "PArticuloze";
        pBorrar->DataSetName = "fdqor.QBorrar";
        // Only PBorrar accepts the client's own statement; PArticuloze always runs TArticulo's
        // stored SQL.
        pBorrar->Options = poAllowCommandText;
        cBorrar->ProviderName = "PBorrar";
    }
    // The connection, queries, providers, clients and fields are Qt children of module or form and
    // go with the fixture; only the registration has to be undone.
    void TearDown() override { UnregisterDataModule(&module); }

    // The upload's persistent fields on Carticuloze.
    void MakeUploadFields() {
        // Each field is owned by form but attached to Carticuloze as a persistent field.
        // ARTI_PRECIO gets no field, and the update test shows its stored value left alone.
        auto add = [this](TField* f, bool required = false) {
            f->Required = required;
            f->SetDataSet(cArticuloze);
        };
        add(new TStringField(&form, "ARTI_COD", 20, "CarticulozeARTI_COD"), true);
        add(new TStringField(&form, "ARTI_DES", 100, "CarticulozeARTI_DES"), true);
        add(new TStringField(&form, "ARTI_UNIDAD", 10, "CarticulozeARTI_UNIDAD"));
        add(new TSmallintField(&form, "CATE_ID", "CarticulozeCATE_ID"));
        add(new TSmallintField(&form, "SUCA_ID", "CarticulozeSUCA_ID"));
        add(new TBlobField(&form, "ARTI_FOTO", 1, "CarticulozeARTI_FOTO"));
        auto* activo = new TStringField(&form, "ARTI_ACTIVO", 1, "CarticulozeARTI_ACTIVO");
        // ARTI_ACTIVO is CHAR(1) in the schema, so its field is marked as fixed-length.
        activo->DataType = ftFixedChar;
        add(activo);
    }

    // The upload's lookup of one article.
    void Lookup(const QString& code) {
        // Close, take the provider's parameters, set COD, then open, so each call runs the
        // provider's query again for the new code.
        cArticuloze->Close();
        cArticuloze->FetchParams();
        cArticuloze->Params.ParamByName("COD").setAsString(code);
        cArticuloze->Open();
    }

    // One row as the database holds it now, as text ("<null>" for null), in column order.
    QStringList Stored(const QString& code, const QString& columns = "ARTI_DES, ARTI_UNIDAD, CATE_ID, SUCA_ID, ARTI_ACTIVO") {
        const auto r = conn->Query("SELECT " + columns + " FROM ARTICULOS WHERE ARTI_COD = ?", {code.toLocal8Bit()});
        if (r.rows.isEmpty()) return {"<none>"};
        QStringList out;
        for (const QVariant& v : r.rows.first()) out << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        return out;
    }

    testdb::TempDbDir dir;
    QObject module;
    TSQLConnection* conn = new TSQLConnection(&module, "Tolvane");
    TSQLQuery* tarticulo = new TSQLQuery(&module, "TArticulo");
    TSQLQuery* qborrar = new TSQLQuery(&module, "QBorrar");
    QObject form;
    TDataSetProvider* pArticuloze = new TDataSetProvider(&form, "PArticuloze");
    TClientDataSet* cArticuloze = new TClientDataSet(&form, "Carticuloze");
    TDataSetProvider* pBorrar = new TDataSetProvider(&form, "PBorrar");
    TClientDataSet* cBorrar = new TClientDataSet(&form, "CBorrar");
};


}  // namespace

TEST_F(CatalogueDb, ProviderResolvesItsQueryAtUseAndGivesItsParameters) {
    EXPECT_EQ(pArticuloze->DataSet(), tarticulo);
    // The provider resolves its dataset by name at each use: unregistering the module makes it
    // vanish and fetching fails, and registering again brings it back.
    UnregisterDataModule(&module);
    EXPECT_EQ(pArticuloze->DataSet(), nullptr);
    EXPECT_EQ(MessageOf<EOleException>([&] { cArticuloze->FetchParams(); }), "Missing DataSet property");
    RegisterDataModule(&module);
    EXPECT_EQ(pArticuloze->DataSet(), tarticulo);

    // The client's parameter copies the name, type, direction and value set on TArticulo in SetUp.
    cArticuloze->FetchParams();
    ASSERT_EQ(cArticuloze->Params.Count(), 1);
    const TParam& cod = cArticuloze->Params.items.first();
    EXPECT_EQ(cod.Name, "COD");
    EXPECT_EQ(cod.DataType, ftString);
    EXPECT_EQ(cod.ParamType, ptInput);
    EXPECT_EQ(cod.Value.toByteArray(), QByteArray("01"));
}

TEST_F(CatalogueDb, LookupOfANewCodeInsertsARowWithOnlyTheColumnsSet) {
    MakeUploadFields();
    Lookup("A9");
    // An unknown code opens an empty result, and the test inserts the row it did not find.
    EXPECT_TRUE(cArticuloze->Eof());
    cArticuloze->Insert();
    cArticuloze->FieldByName("ARTI_COD")->SetAsString("A9");
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("nueve");
    cArticuloze->FieldByName("CATE_ID")->SetAsInteger(4);
    cArticuloze->Post();
    // ApplyUpdates returns how many changes were refused; zero, with an empty change log, means
    // the insert was applied.
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0);
    EXPECT_EQ(cArticuloze->ChangeCount(), 0);
    // ARTI_ACTIVO was never set: the column's default applies, so it was not in the INSERT.
    EXPECT_EQ(Stored("A9"), (QStringList{"nueve", "<null>", "4", "<null>", "N"}));

    Lookup("A9");
    EXPECT_EQ(cArticuloze->RecordCount(), 1);
    EXPECT_EQ(cArticuloze->FieldByName("ARTI_DES")->AsString(), "nueve");
    // The null SUCA_ID reads as 0 through AsInteger.
    EXPECT_EQ(cArticuloze->FieldByName("SUCA_ID")->AsInteger(), 0);
}

TEST_F(CatalogueDb, UpdateFindsItsRowByOldValuesWithNullsAndSetsOnlyTheChangedColumns) {
    MakeUploadFields();
    Lookup("A1");
    ASSERT_EQ(cArticuloze->RecordCount(), 1);
    // Meanwhile another user writes A1's picture: blobs are not compared, and not written back.
    conn->Execute("UPDATE ARTICULOS SET ARTI_FOTO = ? WHERE ARTI_COD = 'A1'", {QByteArray("otro")});
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("uno bis");
    cArticuloze->FieldByName("CATE_ID")->SetAsInteger(5);
    cArticuloze->Post();
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0);
    EXPECT_EQ(cArticuloze->ChangeCount(), 0);
    // Only ARTI_DES and CATE_ID changed. The nulls of the row as read were matched, and row A2 is
    // untouched.
    EXPECT_EQ(Stored("A1"), (QStringList{"uno bis", "<null>", "5", "3", "S"}));
    // The other user's picture survives because the blob took no part in the WHERE or the SET; the
    // price, which has no field, keeps its value.
    EXPECT_EQ(Stored("A1", "ARTI_FOTO, ARTI_PRECIO"), (QStringList{"otro", "12.50"}));
    EXPECT_EQ(Stored("A2"), (QStringList{"dos", "UN", "1", "<null>", "N"}));
}

// Dialect 1 knows no quoted names: the statements follow the dialect of the attachment, even
// when the connection was closed meanwhile.
TEST_F(CatalogueDb, ChangesApplyThroughADialect1Connection) {
    // Set before anything opens the connection, so the attachment is made in dialect 1.
    conn->Params.SetValue("SQLDialect", "1");
    MakeUploadFields();
    Lookup("A1");
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("uno en 1");
    cArticuloze->Post();
    // The apply has to attach again after this close, and the last check shows it still runs in
    // dialect 1.
    conn->Close();
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0);
    EXPECT_EQ(Stored("A1").value(0), "uno en 1");

    Lookup("A7");
    cArticuloze->Insert();
    cArticuloze->FieldByName("ARTI_COD")->SetAsString("A7");
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("siete");
    cArticuloze->Post();
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0);
    EXPECT_EQ(Stored("A7"), (QStringList{"siete", "<null>", "<null>", "<null>", "N"}));

    Lookup("A1");
    cArticuloze->Delete();
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0);
    EXPECT_EQ(Stored("A1"), QStringList{"<none>"});
    EXPECT_EQ(conn->Dialect(), 1u);
}

TEST_F(CatalogueDb, UpdateOfARowChangedByAnotherUserIsRefusedWithoutRaising) {
    MakeUploadFields();
    Lookup("A2");
    // A write made after the lookup, so the where-all UPDATE, which compares ARTI_UNIDAD as read,
    // matches no row.
    conn->Execute("UPDATE ARTICULOS SET ARTI_UNIDAD = 'KG' WHERE ARTI_COD = 'A2'");
    QStringList seen;
    pArticuloze->OnUpdateError = [&](QObject* sender, TCustomClientDataSet*, EUpdateError& e, TUpdateKind kind,
                                     TResolverResponse&) {
        EXPECT_EQ(sender, pArticuloze);
        EXPECT_EQ(kind, ukModify);
        seen << e.Message();
    };
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("cambiado");
    cArticuloze->Post();
    // One change refused: it reaches the handler and LastApply, and no exception is raised.
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 1);
    EXPECT_EQ(seen, QStringList{"Record not found or changed by another user"});
    EXPECT_EQ(cArticuloze->LastApply().refused, seen);
    EXPECT_EQ(cArticuloze->ChangeCount(), 1) << "a refused change stays in the change log";
    EXPECT_EQ(Stored("A2"), (QStringList{"dos", "KG", "1", "<null>", "N"}));
}

// A refused update (check constraint) and a refused insert (primary key) raise nothing and
// are rolled back; whether the valid insert after them applies depends on the maximum of
// errors and on the handler's answer.
TEST_F(CatalogueDb, RefusedChangesAreCountedAndTheBatchGoesOnOrStops) {
    // Refusals that pass maxErrors end the batch; -1 sets no limit. With no handler: maxErrors 0
    // stops at the refused A1 update, so 1 refused; maxErrors 1 stops at the second refusal, the
    // A2 insert; and -1 refuses both and still applies A9. The response a handler finds is rrAbort
    // on exactly the refusal that passes the limit. A handler's own rrAbort stops at the first
    // refusal.
    struct Case {
        int maxErrors;
        bool handler;
        TResolverResponse answer;  // when a handler is set; rrSkip leaves the response on entry alone
        int refused;
        bool validApplied;
        QList<TResolverResponse> onEntry;
    } cases[] = {
        {-1, false, rrSkip, 2, true, {}},
        {0, false, rrSkip, 1, false, {}},
        {1, false, rrSkip, 2, false, {}},
        {-1, true, rrSkip, 2, true, {rrSkip, rrSkip}},
        {1, true, rrSkip, 2, false, {rrSkip, rrAbort}},
        {0, true, rrSkip, 1, false, {rrAbort}},
        {-1, true, rrAbort, 1, false, {rrSkip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maxErrors " << c.maxErrors << " handler " << c.handler << " answer " << c.answer);
        // Removes the A9 an earlier case may have applied, so each case starts from the two rows
        // of the schema.
        conn->Execute("DELETE FROM ARTICULOS WHERE ARTI_COD = 'A9'");
        QList<TResolverResponse> onEntry;
        QStringList messages, codes;
        // Cleared each round so that no handler from an earlier case, with its captured locals, is
        // left in place.
        pBorrar->OnUpdateError = nullptr;
        if (c.handler)
            pBorrar->OnUpdateError = [&](QObject*, TCustomClientDataSet* delta, EUpdateError& e, TUpdateKind kind,
                                         TResolverResponse& response) {
                onEntry << response;
                messages << e.Message();
                codes << delta->FieldByName("ARTI_COD")->AsString() + (kind == ukInsert ? "+" : "~");
                // rrSkip here means the handler leaves the response it found as it is.
                if (c.answer != rrSkip) response = c.answer;
            };
        cBorrar->Close();
        cBorrar->CommandText = "SELECT * FROM ARTICULOS ORDER BY ARTI_COD";
        cBorrar->Open();
        // In ARTI_COD order the first row is A1; 'X' breaks ARTI_ACTIVO's check, so this update is
        // refused.
        cBorrar->Edit();  // A1
        cBorrar->FieldByName("ARTI_ACTIVO")->SetAsString("X");
        cBorrar->FieldByName("ARTI_DES")->SetAsString("no llega");
        cBorrar->Post();
        cBorrar->Append();
        // A2 already exists, so this insert breaks the primary key.
        cBorrar->FieldByName("ARTI_COD")->SetAsString("A2");
        cBorrar->FieldByName("ARTI_DES")->SetAsString("repetido");
        cBorrar->Post();
        cBorrar->Append();
        cBorrar->FieldByName("ARTI_COD")->SetAsString("A9");
        cBorrar->FieldByName("ARTI_DES")->SetAsString("nueve");
        cBorrar->Post();

        EXPECT_EQ(cBorrar->ApplyUpdates(c.maxErrors), c.refused);
        EXPECT_EQ(cBorrar->LastApply().RefusedCount(), c.refused);
        // Refused changes stay in the log: 2 when A9 was applied, 3 when the batch stopped before
        // it.
        EXPECT_EQ(cBorrar->ChangeCount(), c.validApplied ? 2 : 3);
        EXPECT_EQ(Stored("A9").value(0), c.validApplied ? "nueve" : "<none>");
        // A1 keeps its stored values, so the refused update left nothing behind.
        EXPECT_EQ(Stored("A1"), (QStringList{"uno", "<null>", "<null>", "3", "S"}));
        EXPECT_EQ(Stored("A2").value(0), "dos");
        EXPECT_EQ(onEntry, c.onEntry);
        if (c.handler) {
            // The handler sees the refusals in the order they were made; the list is cut to the
            // number of calls because an abort can end the batch after the first.
            EXPECT_EQ(codes, (QStringList{"A1~", "A2+"}.mid(0, codes.size())));
            ASSERT_FALSE(messages.isEmpty());
            EXPECT_TRUE(messages[0].startsWith("SQL Server Error: ")) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains("CHECK")) << messages[0].toStdString();
            if (messages.size() > 1) {
                EXPECT_TRUE(messages[1].contains("violation of PRIMARY or UNIQUE KEY")) << messages[1].toStdString();
            }
        }
    }
}

TEST_F(CatalogueDb, ProviderErrorsReachTheClientAsOleExceptionsTrimmedAtTheEnd) {
    struct Case {
        const char* sql;
        bool execute;
    } cases[] = {
        {"SELECT NOCOLUMN FROM ARTICULOS", false},
        {"UPDATE ARTICULOS SET ARTI_ACTIVO = 'X'", true},
        {"SELECT * FROM NO_TABLE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QString direct;
        try {
            // Each bad statement runs first on the connection to get the database's own message;
            // through the provider it must fail with that message trimmed at its end.
            if (c.execute) conn->Execute(c.sql);
            else conn->Query(c.sql);
        } catch (const EDatabaseError& e) {
            direct = e.Message();
        }
        ASSERT_FALSE(direct.isEmpty());
        cBorrar->Close();
        cBorrar->CommandText = c.sql;
        // void() gives both branches of the conditional the same type.
        const QString seen = MessageOf<EOleException>([&] { c.execute ? void(cBorrar->Execute()) : cBorrar->Open(); });
        EXPECT_EQ(seen, TrimProviderMessage(direct));
        EXPECT_TRUE(direct.startsWith(seen));
        // The trimmed message is a prefix of the direct one and ends in no dot, line end or space.
        EXPECT_FALSE(seen.endsWith('.') || seen.endsWith('\n') || seen.endsWith(' '));
        // A failed open leaves the client closed.
        EXPECT_FALSE(cBorrar->Active());
    }
}

TEST_F(CatalogueDb, ExecuteRunsTheClientsStatementOnlyWhenTheProviderAllowsCommandText) {
    cBorrar->CommandText = "UPDATE ARTICULOS SET ARTI_DES = :DES WHERE ARTI_COD = :COD";
    cBorrar->Params.Add("DES").setAsString("cambio");
    cBorrar->Params.Add("COD").setAsString("A2");
    // Execute returns the number of rows affected, here one.
    EXPECT_EQ(cBorrar->Execute(), 1);
    EXPECT_EQ(Stored("A2").value(0), "cambio");

    // PArticuloze does not allow it: TArticulo runs its stored statement whatever the client says.
    cArticuloze->CommandText = "DELETE FROM ARTICULOS";
    cArticuloze->FetchParams();
    cArticuloze->Params.ParamByName("COD").setAsString("A1");
    cArticuloze->Open();
    // The stored query ran with COD A1 and the client's DELETE was not used, so A2 is still there.
    EXPECT_EQ(cArticuloze->RecordCount(), 1);
    EXPECT_EQ(cArticuloze->FieldByName("ARTI_COD")->AsString(), "A1");
    EXPECT_EQ(Stored("A2").value(0), "cambio");
}

TEST_F(CatalogueDb, BlobOfSeveralMegabytesIsWrittenAndReadBackUnchanged) {
    MakeUploadFields();
    // A size a few bytes over 4 MiB, filled with a varying pattern so that a lost or shifted piece
    // would not compare equal.
    QByteArray picture(4 * 1024 * 1024 + 3, '\0');
    for (int i = 0; i < picture.size(); ++i) picture[i] = char((qint64(i) * 7919) >> 3);
    Lookup("A1");
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_FOTO")->SetAsBytes(picture);
    cArticuloze->Post();
    ASSERT_EQ(cArticuloze->ApplyUpdates(0), 0);

    Lookup("A1");
    EXPECT_TRUE(cArticuloze->FieldByName("ARTI_FOTO")->AsBytes() == picture);
    // A later change of another column leaves the picture alone.
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_ACTIVO")->SetAsString("N");
    cArticuloze->Post();
    ASSERT_EQ(cArticuloze->ApplyUpdates(0), 0);
    // Read through the connection so the check does not rely on the client's copy.
    const auto r = conn->Query("SELECT ARTI_FOTO FROM ARTICULOS WHERE ARTI_COD = 'A1'");
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_TRUE(r.rows[0][0].toByteArray() == picture);
}

// The open descriptors of this process that lie in `folder` (an unnamed file shows there too).
QStringList DescriptorsIn(const QString& folder) {
    QStringList found;
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        // readlink adds no terminator, so only the n bytes it reports are taken; a failed read
        // gives an empty path, which never matches.
        const ssize_t n = ::readlink(QFile::encodeName(fds + fd).constData(), target, sizeof target - 1);
        const QString path = n > 0 ? QFile::decodeName(QByteArray(target, n)) : QString();
        if (path.startsWith(folder + u'/')) found << path;
    }
    return found;
}

// Long blobs of the rows read wait in a temporary file that has no name, and come back whole
// through the fields and as statement parameters; short ones stay in memory.
TEST_F(CatalogueDb, LongBlobsWaitInAnUnnamedTemporaryFileUntilRead) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // TMPDIR points at this private folder so the spill file can be looked for there.
    const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
    auto bytes = [](qsizetype n, int seed) {
        QByteArray b(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 131 + seed) >> 2);
        return b;
    };
    // B1 is exactly at the limit and stays in memory, B2 is one byte over and spills, B3 is far
    // over, and B4 is null.
    const struct {
        const char* code;
        QVariant foto;
        bool spilled;
    } rows[] = {
        {"B1", bytes(BlobSpill::kAbove, 1), false},
        {"B2", bytes(BlobSpill::kAbove + 1, 2), true},
        {"B3", bytes(300 * 1024 + 7, 3), true},
        {"B4", QVariant(), false},
    };
    for (const auto& r : rows)
        conn->Execute("INSERT INTO ARTICULOS (ARTI_COD, ARTI_DES, ARTI_FOTO) VALUES (?, 'b', ?)", {QByteArray(r.code), r.foto});

    cBorrar->CommandText = "SELECT ARTI_COD, ARTI_FOTO FROM ARTICULOS WHERE ARTI_COD STARTING WITH 'B' ORDER BY ARTI_COD";
    cBorrar->Open();
    ASSERT_EQ(cBorrar->RecordCount(), 4);
    // The folder lists nothing even though a descriptor points into it.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "the file has no name";
    EXPECT_EQ(DescriptorsIn(tmp.path()).size(), 1) << "one file for the whole result";
    TField* foto = cBorrar->FieldByName("ARTI_FOTO");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        // CellValue takes a zero-based row and column (column 1 is ARTI_FOTO), while RecNo counts
        // from 1.
        EXPECT_EQ(IsSpilled(cBorrar->CellValue(cBorrar->RecNo() - 1, 1)), r.spilled);
        EXPECT_EQ(foto->IsNull(), !r.foto.isValid());
        EXPECT_TRUE(foto->AsBytes() == r.foto.toByteArray());
        // A blob with a value and a null one show differently through DisplayText.
        EXPECT_EQ(foto->DisplayText(), r.foto.isValid() ? "(BLOB)" : "(blob)");
        cBorrar->Next();
    }
    // A long value read from one row goes back to the database as a parameter, whole.
    cBorrar->SetRecNo(3);
    conn->Execute("UPDATE ARTICULOS SET ARTI_FOTO = ? WHERE ARTI_COD = 'B1'", {cBorrar->CellValue(2, 1)});
    EXPECT_TRUE(conn->Query("SELECT ARTI_FOTO FROM ARTICULOS WHERE ARTI_COD = 'B1'").rows.value(0).value(0).toByteArray() ==
                rows[2].foto.toByteArray());

    cBorrar->Close();
    // Closing lets the one descriptor go, and with it the unnamed file.
    EXPECT_TRUE(DescriptorsIn(tmp.path()).isEmpty()) << "closing lets the file go";

    // A temporary folder that cannot take the file: the read fails and says where and why.
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath("falta")));
    // TMPDIR now names a folder that does not exist, so opening again fails while creating the
    // spill file, and the message names the folder and the system's error.
    const QString message = MessageOf<EOleException>([&] { cBorrar->Open(); });
    EXPECT_EQ(message, "Cannot create a temporary file in \"" + tmp.filePath("falta") + "\". No such file or directory");
    EXPECT_FALSE(cBorrar->Active());
}

TEST_F(CatalogueDb, AClientWithoutPersistentFieldsOwnsDefaultFieldsWhileOpen) {
    cBorrar->PacketRecords = 1000;
    cBorrar->CommandText = "SELECT ARTI_COD, ARTI_DES, CATE_ID FROM ARTICULOS";
    cBorrar->Open();
    EXPECT_EQ(cBorrar->RecordCount(), 2) << "every row arrives, whatever the packet size";
    // The default fields are direct children of the client, in column order, with type, size and
    // Required taken from the schema: ARTI_DES is NOT NULL VARCHAR(100).
    const QList<TField*> fields = cBorrar->findChildren<TField*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(fields.size(), 3);
    EXPECT_TRUE(qobject_cast<TStringField*>(fields[1]));
    EXPECT_TRUE(qobject_cast<TSmallintField*>(fields[2]));
    EXPECT_TRUE(fields[1]->Required);
    EXPECT_EQ(fields[1]->Size, 100);
    // Closing destroys the default fields, and none of them moved to the form.
    cBorrar->Close();
    EXPECT_TRUE(cBorrar->findChildren<TField*>().isEmpty());
    EXPECT_TRUE(form.findChildren<TField*>().isEmpty());
}

TEST_F(CatalogueDb, ALostConnectionWhileApplyingIsRaised) {
    MakeUploadFields();
    Lookup("A1");
    cArticuloze->Edit();
    cArticuloze->FieldByName("ARTI_DES")->SetAsString("sin llegar");
    cArticuloze->Post();
    // Another attachment ends this one, as a server shutting it down would.
    testdb::EndAttachmentOf(*conn);
    bool handlerCalled = false;
    pArticuloze->OnUpdateError = [&](QObject*, TCustomClientDataSet*, EUpdateError&, TUpdateKind, TResolverResponse&) {
        handlerCalled = true;
    };
    // A lost attachment makes the apply throw instead of counting a refusal, and the change stays
    // in the log.
    EXPECT_THROW(cArticuloze->ApplyUpdates(0), EOleException);
    EXPECT_FALSE(handlerCalled) << "a failure of the exchange is no refused change";
    EXPECT_EQ(cArticuloze->ChangeCount(), 1);
    // Closes the ended attachment before reading back; the description is still the one stored.
    conn->Close();
    EXPECT_EQ(Stored("A1").value(0), "uno");
}

// Another program wrote times with tenths of a millisecond, which this system's own values do
// not have: an update and a delete in where-all mode still find their rows and leave the times
// exactly as stored. Fields read them to the millisecond; sorting keeps the tenths apart.
TEST_F(CatalogueDb, TimesWithTenthsOfAMillisecondFindTheirRowsAndStayExact) {
    // isql writes the rows so the times keep their fourth decimal; rows 1 and 2 differ only below
    // the millisecond.
    const QString path = conn->Params.Value("Database");
    QString output;
    ASSERT_EQ(testdb::RunIsql(QString("CONNECT '%1' USER 'SYSDBA';\n"
                                      "CREATE TABLE MARCAS (ID INTEGER NOT NULL, NOTA VARCHAR(10), CUANDO TIMESTAMP, HORA TIME);\n"
                                      "COMMIT;\n"
                                      "INSERT INTO MARCAS VALUES (1, NULL, '2024-02-29 23:59:59.9999', '10:20:30.1235');\n"
                                      "INSERT INTO MARCAS VALUES (2, NULL, '2024-02-29 23:59:59.9991', '10:20:30.1230');\n"
                                      "INSERT INTO MARCAS VALUES (3, NULL, '0001-01-01 00:00:00.0005', NULL);\n"
                                      "COMMIT;\n")
                                  .arg(path),
                              &output),
              0)
        << output.toStdString();

    // Points TArticulo at the new table and drops COD, so the client opens with no parameters.
    tarticulo->SQL = "SELECT * FROM MARCAS ORDER BY ID";
    tarticulo->Params.Clear();
    cArticuloze->Open();
    ASSERT_EQ(cArticuloze->RecordCount(), 3);
    // Fields cut to the millisecond: .9999 reads as 999 ms, not rounded into the next day, and
    // .1235 reads as 123 ms.
    EXPECT_EQ(cArticuloze->FieldByName("CUANDO")->Value(), QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))));
    EXPECT_EQ(cArticuloze->FieldByName("HORA")->Value(), QVariant(QTime(10, 20, 30, 123)));
    cArticuloze->Last();
    EXPECT_EQ(cArticuloze->FieldByName("CUANDO")->Value(), QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0))));

    auto ids = [&] {
        QList<qint64> out;
        for (cArticuloze->First(); !cArticuloze->Eof(); cArticuloze->Next()) out << cArticuloze->FieldByName("ID")->AsInteger();
        return out;
    };
    // Ascending by CUANDO puts row 2 before row 1 only because the sort keeps the full times;
    // through the fields both read 23:59:59.999.
    cArticuloze->SortBy({{"CUANDO", true}});
    EXPECT_EQ(ids(), (QList<qint64>{3, 2, 1}));
    // Descending by HORA puts .1235 before .1230, and row 3's null comes last here.
    cArticuloze->SortBy({{"HORA", false}});
    EXPECT_EQ(ids(), (QList<qint64>{1, 2, 3}));

    // An empty sort returns to the read order, so First is ID 1 and Next is ID 2.
    cArticuloze->SortBy({});
    cArticuloze->First();
    cArticuloze->Edit();
    cArticuloze->FieldByName("NOTA")->SetAsString("visto");
    cArticuloze->Post();
    cArticuloze->Next();
    cArticuloze->Delete();
    // Both changes must find their rows by the stored times with their tenths; any refusal would
    // be counted, and its message is printed on failure.
    EXPECT_EQ(cArticuloze->ApplyUpdates(0), 0) << cArticuloze->LastApply().refused.join("; ").toStdString();

    // AND binds before OR, so this returns row 1 only if its times are still exact, plus row 3;
    // row 2 is gone.
    const auto exact = conn->Query("SELECT ID, NOTA FROM MARCAS WHERE CUANDO = '2024-02-29 23:59:59.9999' "
                                   "AND HORA = '10:20:30.1235' OR ID <> 1 ORDER BY ID");
    ASSERT_EQ(exact.rows.size(), 2) << "row 2 deleted, row 1 kept with its times";
    EXPECT_EQ(exact.rows[0], (Row{qlonglong(1), QByteArray("visto")}));
    EXPECT_EQ(exact.rows[1][0], QVariant(qlonglong(3)));
}
