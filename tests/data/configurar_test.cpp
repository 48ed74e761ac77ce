// The wiring walk Tfdqor::ConfigurarProviders: which components it wires, which
// it descends into, which it leaves alone; and what the wiring means for the access form after
// its connects, where a failing company SELECT is reported once, in the application case.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "data/dqor.h"
#include "forms/accesoze_fixture.h"
#include "platform/dataset/packetdataset.h"
#include "platform/regional.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "support/dialogrecorder.h"

namespace {

// ---------------------------------------------------------------- classes for the table

// Derived from the two classes that are wired, with and without a meta-object of their own.
class MyClientDataSet : public TClientDataSet {
    Q_OBJECT
public:
    using TClientDataSet::TClientDataSet;
};
class PlainClientDataSet : public TClientDataSet {
public:
    using TClientDataSet::TClientDataSet;
};
class MyDataSetProvider : public TDataSetProvider {
    Q_OBJECT
public:
    using TDataSetProvider::TDataSetProvider;
};

// Derived only from the custom bases: left alone.
class OnlyCustomClientDataSet : public TCustomClientDataSet {
    Q_OBJECT
public:
    using TCustomClientDataSet::TCustomClientDataSet;
};
class OnlyCustomProvider : public TCustomProvider {
    Q_OBJECT
public:
    using TCustomProvider::TCustomProvider;
    void GetRecords(const QString&, const TParams&, QList<FieldDesc>*, QList<Row>*) override {}
    TParams GetParams() override { return {}; }
    int Execute(const QString&, const TParams&) override { return 0; }
    ApplyResult ApplyUpdates(const QList<FieldDesc>&, const QList<RowChange>&, int) override {
        return {};
    }
    TResolverErrorEvent OnUpdateError;  // same name as the provider's, never the walk's business
};
class OnlyBaseProvider : public TBaseProvider {
    Q_OBJECT
public:
    using TBaseProvider::TBaseProvider;
    void GetRecords(const QString&, const TParams&, QList<FieldDesc>*, QList<Row>*) override {}
    TParams GetParams() override { return {}; }
    int Execute(const QString&, const TParams&) override { return 0; }
    ApplyResult ApplyUpdates(const QList<FieldDesc>&, const QList<RowChange>&, int) override {
        return {};
    }
};

// ---------------------------------------------------------------- probes

bool NoClientEvents(const TCustomClientDataSet* c) {
    return !c->OnPostError && !c->OnEditError && !c->OnDeleteError;
}

class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        module = std::make_unique<Tfdqor>(nullptr);
        module->DirErrores = dir.path();
    }
    int LogLines() const {
        QFile f(dir.path() + QStringLiteral("/ERRORES.TXT"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\n")) : 0;
    }
    // The client dataset's three events reach the module's ManejarClientError: the action
    // becomes daAbort and the client case shows the message, once per event.
    void ExpectClientWired(TCustomClientDataSet* c, const char* what) {
        EXPECT_EQ(c->PacketRecords, 1000) << what;
        const TDataSetErrorEvent* events[] = {&c->OnPostError, &c->OnEditError, &c->OnDeleteError};
        for (const TDataSetErrorEvent* ev : events) {
            ASSERT_TRUE(bool(*ev)) << what;
            dialogs.Clear();
            const int before = LogLines();
            EDatabaseError e(QStringLiteral("Something"));
            TDataAction action = daFail;
            (*ev)(c, e, action);
            EXPECT_EQ(action, daAbort) << what;
            ASSERT_EQ(dialogs.shown.size(), 1) << what;
            EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Something")) << what;  // client case: unchanged
            EXPECT_EQ(LogLines(), before + 1) << what;
        }
        dialogs.Clear();
    }
    // The provider's event reaches the module's ManejarError, in the provider case.
    void ExpectProviderWired(TDataSetProvider* p, const char* what) {
        ASSERT_TRUE(bool(p->OnUpdateError)) << what;
        dialogs.Clear();
        TClientDataSet delta(nullptr, QStringLiteral("delta"));
        EUpdateError e(QStringLiteral("refused"));
        TResolverResponse response = rrSkip;
        p->OnUpdateError(p, &delta, e, ukInsert, response);
        EXPECT_EQ(response, rrAbort) << what;
        ASSERT_EQ(dialogs.shown.size(), 1) << what;
        EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("refused")) << what;  // provider case: unchanged
        dialogs.Clear();
    }
    void ExpectClientUnwired(const TCustomClientDataSet* c, const char* what) {
        EXPECT_EQ(c->PacketRecords, -1) << what;
        EXPECT_TRUE(NoClientEvents(c)) << what;
    }

    QTemporaryDir dir;
    DialogRecorder dialogs;
    std::unique_ptr<Tfdqor> module;
};

// ---------------------------------------------------------------- the table

TEST_F(Walk, EmptyRootDoesNothing) {
    QObject root;
    module->ConfigurarProviders(&root);
    EXPECT_TRUE(root.children().isEmpty());
    // The root itself is not wired: only what it owns.
    TClientDataSet lone(nullptr, QStringLiteral("lone"));
    TDataSetProvider loneProvider(nullptr, QStringLiteral("loneProvider"));
    module->ConfigurarProviders(&lone);
    module->ConfigurarProviders(&loneProvider);
    ExpectClientUnwired(&lone, "root client dataset");
    EXPECT_FALSE(bool(loneProvider.OnUpdateError));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Walk, WiresProvidersAndClientDatasetsAndLeavesTheRest) {
    QObject root;
    auto* provider = new TDataSetProvider(&root, QStringLiteral("P1"));
    auto* other = new QObject(&root);
    auto* client = new TClientDataSet(&root, QStringLiteral("C1"));
    client->PacketRecords = 5;
    auto* query = new TSQLQuery(&root, QStringLiteral("Q1"));
    auto* source = new TDataSource(&root, QStringLiteral("D1"));
    module->ConfigurarProviders(&root);
    ExpectProviderWired(provider, "provider");
    ExpectClientWired(client, "client dataset");
    EXPECT_TRUE(other->children().isEmpty());
    EXPECT_EQ(query->SQLConnection(), nullptr);
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(root.children().size(), 5);
}

TEST_F(Walk, DescendsIntoComponentsThatOwnComponentsWithoutTestingThem) {
    QWidget root;
    auto* holder = new QObject(&root);
    auto* deepHolder = new QObject(holder);
    auto* deepClient = new TClientDataSet(deepHolder, QStringLiteral("CDeep"));
    auto* deepProvider = new TDataSetProvider(holder, QStringLiteral("PDeep"));
    // A client dataset and a provider that own a component are descended into, not wired.
    auto* owningClient = new TClientDataSet(&root, QStringLiteral("COwning"));
    auto* innerProvider = new TDataSetProvider(owningClient, QStringLiteral("PInner"));
    auto* owningProvider = new TDataSetProvider(&root, QStringLiteral("POwning"));
    auto* innerClient = new TClientDataSet(owningProvider, QStringLiteral("CInner"));
    // A form owned by the root (as the upload form is owned by the access form).
    auto* form = new QWidget(&root, Qt::Window);
    auto* formClient = new TClientDataSet(form, QStringLiteral("CForm"));

    module->ConfigurarProviders(&root);
    ExpectClientWired(deepClient, "client two levels down");
    ExpectProviderWired(deepProvider, "provider one level down");
    ExpectClientUnwired(owningClient, "client dataset that owns a component");
    ExpectProviderWired(innerProvider, "provider owned by a client dataset");
    EXPECT_FALSE(bool(owningProvider->OnUpdateError));
    ExpectClientWired(innerClient, "client dataset owned by a provider");
    ExpectClientWired(formClient, "client dataset of an owned form");
}

TEST_F(Walk, OpenClientDatasetWithDefaultFieldsIsNotWiredUntilClosed) {
    QObject root;
    auto* client = new TClientDataSet(&root, QStringLiteral("COpen"));
    FieldDesc a, b;
    a.name = QStringLiteral("A");
    a.kind = ftInteger;
    b.name = QStringLiteral("B");
    b.kind = ftString;
    b.size = 10;
    client->CreateDataSet({a, b}, {Row{1, QByteArray("x")}});
    ASSERT_TRUE(client->Active());
    ASSERT_EQ(client->children().size(), 2);  // its two default field objects
    const QList<TField*> fields = client->Fields();
    module->ConfigurarProviders(&root);
    ExpectClientUnwired(client, "open");
    // Its fields were visited and none changed.
    EXPECT_EQ(client->Fields(), fields);
    EXPECT_EQ(client->Fields().value(0)->FieldName, QStringLiteral("A"));
    EXPECT_EQ(client->Fields().value(1)->FieldName, QStringLiteral("B"));
    EXPECT_EQ(client->RecordCount(), 1);

    client->Close();
    ASSERT_TRUE(client->children().isEmpty());
    module->ConfigurarProviders(&root);
    ExpectClientWired(client, "closed");
}

TEST_F(Walk, DerivedClassesAreWiredCustomOnesAreNot) {
    QObject root;
    auto* myClient = new MyClientDataSet(&root, QStringLiteral("CMy"));
    auto* plainClient = new PlainClientDataSet(&root, QStringLiteral("CPlain"));
    auto* myProvider = new MyDataSetProvider(&root, QStringLiteral("PMy"));
    auto* customClient = new OnlyCustomClientDataSet(&root, QStringLiteral("CCustom"));
    auto* packet = new TPacketDataSet(&root);
    auto* customProvider = new OnlyCustomProvider(&root, QStringLiteral("PCustom"));
    new OnlyBaseProvider(&root, QStringLiteral("PBase"));  // nothing to wire: the walk must only pass it by
    module->ConfigurarProviders(&root);
    ExpectClientWired(myClient, "derived from TClientDataSet");
    ExpectClientWired(plainClient, "derived from TClientDataSet without a meta-object");
    ExpectProviderWired(myProvider, "derived from TDataSetProvider");
    ExpectClientUnwired(customClient, "derived from TCustomClientDataSet only");
    ExpectClientUnwired(packet, "TPacketDataSet");
    EXPECT_FALSE(bool(customProvider->OnUpdateError));
}

TEST_F(Walk, ReplacesHandlersAndASecondWalkChangesNothing) {
    QObject root;
    auto* provider = new TDataSetProvider(&root, QStringLiteral("P1"));
    auto* client = new TClientDataSet(&root, QStringLiteral("C1"));
    int before = 0;
    provider->OnUpdateError = [&before](QObject*, TCustomClientDataSet*, EUpdateError&, TUpdateKind,
                                        TResolverResponse& r) {
        ++before;
        r = rrApply;
    };
    auto old = [&before](TCustomClientDataSet*, EDatabaseError&, TDataAction& a) {
        ++before;
        a = daRetry;
    };
    client->OnPostError = old;
    client->OnEditError = old;
    client->OnDeleteError = old;
    client->PacketRecords = 7;

    module->ConfigurarProviders(&root);
    ExpectProviderWired(provider, "first walk");
    ExpectClientWired(client, "first walk");
    EXPECT_EQ(before, 0);

    module->ConfigurarProviders(&root);
    ExpectProviderWired(provider, "second walk");
    ExpectClientWired(client, "second walk");
    EXPECT_EQ(before, 0);
    EXPECT_EQ(root.children().size(), 2);
}

TEST_F(Walk, HandlersAreTheModulesOnWhichTheWalkRan) {
    QObject root;
    auto* client = new TClientDataSet(&root, QStringLiteral("C1"));
    module->ConfigurarProviders(&root);
    // The wired handler logs into this module's folder, whatever the module's folder is then.
    QTemporaryDir other;
    module->DirErrores = other.path();
    EDatabaseError e(QStringLiteral("here"));
    TDataAction action = daFail;
    client->OnPostError(client, e, action);
    QFile log(other.path() + QStringLiteral("/ERRORES.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith(",,here\r\n"));
}

// ---------------------------------------------------------------- the access form after its connects

class WalkOnTheAccessForm : public acceso::CompanyFixture {};

TEST_F(WalkOnTheAccessForm, OnlyPBorrarAndCBorrarAreWiredAndTheUploadFormNever) {
    Build();
    ASSERT_TRUE(Show());
    EXPECT_FALSE(bool(form->PBorrar->OnUpdateError));
    EXPECT_EQ(form->CBorrar->PacketRecords, -1);
    for (int i = 0; i < 3; ++i) {
        Connect();
        ASSERT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
        ASSERT_TRUE(form->SpeedButton1->isEnabled());
        EXPECT_TRUE(bool(form->PBorrar->OnUpdateError));
        EXPECT_EQ(form->CBorrar->PacketRecords, 1000);
        EXPECT_TRUE(form->CBorrar->OnPostError && form->CBorrar->OnEditError && form->CBorrar->OnDeleteError);
    }

    // PBorrar's handler is ManejarError in the provider case: the table is QBorrar less its prefix.
    EUpdateError pk(QStringLiteral("SQL Server Error: violation of PRIMARY or UNIQUE KEY constraint \"X\""));
    TResolverResponse response = rrSkip;
    TClientDataSet delta(nullptr, QStringLiteral("delta"));
    form->PBorrar->OnUpdateError(form->PBorrar, &delta, pk, ukInsert, response);
    EXPECT_EQ(response, rrAbort);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Ya existe el registro en la tabla Borrar"));
    // CBorrar's are ManejarClientError, the client case.
    EDatabaseError required(QStringLiteral("Field 'X' must have a value"));
    TDataAction action = daFail;
    form->CBorrar->OnEditError(form->CBorrar, required, action);
    EXPECT_EQ(action, daAbort);
    EXPECT_EQ(dialogs.shown.last().text, QStringLiteral("Los campos  son obligatorios."));
    dialogs.Clear();

    // The export creates the upload form after the last connect: its providers and client
    // datasets keep their stored settings.
    QList<Tfactarticulos*> seen;
    acceso::UploadWatch watch([&](Tfactarticulos* up) {
        seen.append(up);
        for (TDataSetProvider* p : {up->PArticulos, up->PArticuloze}) EXPECT_FALSE(bool(p->OnUpdateError));
        for (TClientDataSet* c : {up->CArticulos, up->Carticuloze}) {
            EXPECT_EQ(c->PacketRecords, -1) << c->objectName().toStdString();
            EXPECT_TRUE(NoClientEvents(c)) << c->objectName().toStdString();
        }
    });
    FocusOn(form->EHora);
    Press(Qt::Key_F5);
    ASSERT_EQ(watch.shown, 1);
    ASSERT_EQ(seen.size(), 1);
    Tfactarticulos* up = UploadForm();
    ASSERT_EQ(up, seen[0]);
    for (TClientDataSet* c : {up->CArticulos, up->Carticuloze}) {
        EXPECT_EQ(c->PacketRecords, -1);
        EXPECT_TRUE(NoClientEvents(c));
    }
    EXPECT_FALSE(bool(up->PArticulos->OnUpdateError) || bool(up->PArticuloze->OnUpdateError));
}

TEST_F(WalkOnTheAccessForm, CBorrarLeftOpenByAFailedStepIsDescendedIntoAndClosedRightAfter) {
    world.SetCompany(5, QStringLiteral("2020-04-21"), QStringLiteral("'14:30'"));
    Build();
    ASSERT_TRUE(Show());
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("5"));
    LeaveCiaByTab();
    ASSERT_EQ(dialogs.shown.size(), 1);
    ASSERT_TRUE(form->CBorrar->Active());
    EXPECT_EQ(form->CBorrar->children().size(), 2);  // its two default field objects
    // A walk now changes nothing on CBorrar (its fields are visited instead).
    form->CBorrar->PacketRecords = 3;
    module->ConfigurarProviders(form);
    EXPECT_EQ(form->CBorrar->PacketRecords, 3);
    form->CBorrar->PacketRecords = 1000;
    // The next pass closes it right after its walk and goes through.
    dialogs.Clear();
    form->Cia->setText(QStringLiteral("3"));
    LeaveCiaByTab();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_FALSE(form->CBorrar->Active());
    EXPECT_EQ(form->CBorrar->PacketRecords, 1000);
    EXPECT_TRUE(form->SpeedButton1->isEnabled());
}

TEST_F(WalkOnTheAccessForm, FailingCompanySelectIsReportedOnceInTheApplicationCase) {
    // COMPANIA becomes a view whose date column divides by zero: the SELECT fails when CBorrar
    // opens, with a server message that ends with a full stop.
    world.ExecCatalogue(QStringLiteral("CREATE TABLE COMPANIA_T (COMP_ID INTEGER NOT NULL, COMP_FECACT DATE, "
                                       "COMP_HORACT VARCHAR(8))"));
    world.ExecCatalogue(QStringLiteral("INSERT INTO COMPANIA_T VALUES (3, '2020-04-20', '10:30:00')"));
    world.ExecCatalogue(QStringLiteral("DROP TABLE COMPANIA"));
    world.ExecCatalogue(QStringLiteral("CREATE VIEW COMPANIA (COMP_ID, COMP_FECACT, COMP_HORACT) AS SELECT COMP_ID, "
                                       "COMP_FECACT + 1 / (COMP_ID - COMP_ID), COMP_HORACT FROM COMPANIA_T"));
    // The message as the provider's side gets it, from the same statement on the same query.
    QString raw;
    {
        TSQLConnection c(nullptr);
        c.Params.SetValue(QStringLiteral("Database"), world.CatalogueFile());
        c.Params.SetValue(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        try {
            c.Query(QStringLiteral("SELECT COMP_FECACT, COMP_HORACT FROM COMPANIA WHERE COMP_ID = ?"), {QByteArray("3")});
            FAIL() << "the view should fail";
        } catch (const EDatabaseError& e) {
            raw = e.Message();
        }
    }
    ASSERT_TRUE(raw.endsWith(u'.')) << acceso::S(raw);
    QString trimmed = raw;
    trimmed.remove(QRegularExpression(QStringLiteral("[.\\x00-\\x20]+$")));
    ASSERT_NE(trimmed, raw);

    Build();
    ASSERT_TRUE(Show());
    Fill(QStringLiteral("SYSDBA"), QStringLiteral("clave"), QStringLiteral("3"));
    LeaveCiaByTab();
    ASSERT_EQ(dialogs.shown.size(), 1) << acceso::S(dialogs.Texts().join(u'|'));
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(dialogs.shown[0].kind, Dialogs::Kind::Error);
    // The application case: the lead sentence, then the message less its trailing full stops,
    // blanks and control characters; the client and provider cases would show it bare.
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Se presento el siguiente error: ") + trimmed);
    const QByteArray log = world.ReadErrorLog();
    EXPECT_TRUE(log.endsWith((u',' + trimmed + QStringLiteral("\r\n")).toLocal8Bit())) << log.constData();
    const QString date = ShortDateText(QDate::currentDate());
    EXPECT_EQ(QString::fromLocal8Bit(log).count(QRegularExpression(QStringLiteral("(^|\\r\\n)") +
                                                                   QRegularExpression::escape(date + u','))),
              1);
    // Step 7's state.
    EXPECT_TRUE(module->Tolvane->Connected());
    EXPECT_FALSE(form->CBorrar->Active());
    EXPECT_TRUE(form->Panel5->isVisible());
    EXPECT_FALSE(form->SpeedButton1->isEnabled());
    EXPECT_FALSE(form->EFecIni->isEnabled());
}

}  // namespace

#include "configurar_test.moc"
