#include "forms/actarticulos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>

#include "data/dqor.h"
#include "forms/accesoze.h"
#include "platform/ansitext.h"
#include "platform/widgets/application.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dbimage.h"
#include "platform/widgets/dbnavigator.h"
#include "platform/regional.h"
#include "platform/windows/settings.h"
#include "platform/widgets/speedbutton.h"
#include "platform/widgets/timeedit.h"
#include "platform/windows/winpath.h"

#include <QLineEdit>

Tfactarticulos* factarticulos = nullptr;

namespace {

TField* field(QObject* owner, TCustomClientDataSet* ds, const QString& name, TFieldType type, int size = 0,
              bool required = false) {
    auto* f = new TField(owner, name, type, size);
    f->setObjectName(ds->objectName() + name);
    f->Required = required;
    f->SetDataSet(ds);
    return f;
}

// The screen during the run: brought up to date before each picture, but no more often than
// a display shows frames, and with no more than a twentieth of the run's time spent painting;
// only what changed is painted. The grid follows the current article when the form is
// painted, not at every move.
class Refresco {
public:
    explicit Refresco(Tfactarticulos* form) : form_(form) {
        form_->DBGridEh2->SetFollowDeferred(true);
        clock_.start();
    }
    ~Refresco() {
        try {
            form_->DBGridEh2->SetFollowDeferred(false);
        } catch (...) {
            // Only the grid's place is at stake; whatever ended the run is reported.
        }
    }
    void Pintar() {
        const qint64 now = clock_.nsecsElapsed();
        if (painted_ && (now - last_ < kFrameNs || 20 * painting_ > now - first_)) return;
        form_->DBGridEh2->FollowDataSet();
        form_->Update();
        last_ = clock_.nsecsElapsed();
        // The first paint puts the whole form on screen, once; the share counts from there.
        if (painted_) painting_ += last_ - now;
        else first_ = last_;
        painted_ = true;
    }

private:
    static constexpr qint64 kFrameNs = 16'000'000;
    Tfactarticulos* form_;
    QElapsedTimer clock_;
    bool painted_ = false;
    qint64 first_ = 0, last_ = 0, painting_ = 0;
};

}  // namespace

Tfactarticulos::Tfactarticulos(QWidget* owner) : TForm(owner) {
    setObjectName(QStringLiteral("factarticulos"));
    setWindowTitle(QStringLiteral("Productos actualizados"));
    setFont(SansSerif(11));
    KeyPreview = true;
    resize(854, 461);  // the client area of the stored outer size
    SetOuterSize(QSize(870, 500));
    move(194, 108);

    DBNavigator2 = new TDBNavigator(this);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));

    EDBImage1 = new TEDBImage(this);
    EDBImage1->setObjectName(QStringLiteral("EDBImage1"));
    EDBImage1->setGeometry(400, 48, 105, 105);
    EDBImage1->setVisible(false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PngSpeedButton1 = new TSpeedButton(Panel1);
    PngSpeedButton1->setObjectName(QStringLiteral("PngSpeedButton1"));
    PngSpeedButton1->setText(QStringLiteral("Salir"));
    PngSpeedButton1->SetGlyph(GlyphRedCross(QSize(16, 16)));
    PngSpeedButton1->SetLayout(blGlyphRight);
    PngSpeedButton1->setGeometry(792, 2, 57, 33);
    PngSpeedButton1->OnClick = [this] { PngSpeedButton1Click(PngSpeedButton1); };

    Panel2 = new QLabel(QStringLiteral("Subiendo articulo ..."), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(240, 88, 250, 41);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setAutoFillBackground(true);
    Panel2->setVisible(false);

    DBGridEh2 = new TDBGridEh(this, QStringLiteral("DBGridEh2"));

    // Source chain: the ERP's changed articles, all rows in one packet.
    CArticulos = new TClientDataSet(this, QStringLiteral("CArticulos"));
    CArticulos->ProviderName = QStringLiteral("PArticulos");
    CArticulos->CommandText = QStringLiteral("select * from articulos_ostravela('2018/01/01', '00:00')");
    PArticulos = new TDataSetProvider(this, QStringLiteral("PArticulos"));
    PArticulos->DataSetName = QStringLiteral("fdqor.QArticulos");
    PArticulos->Options = poAllowCommandText;
    DArticulos = new TDataSource(this, QStringLiteral("DArticulos"));
    DArticulos->SetDataSet(CArticulos);

    // Target chain: one catalogue article by its code, through the query's own statement.
    Carticuloze = new TClientDataSet(this, QStringLiteral("Carticuloze"));
    Carticuloze->ProviderName = QStringLiteral("PArticuloze");
    Carticuloze->Params.Add(QStringLiteral("COD"), ftString, ptInput).Value = QByteArray("01");
    PArticuloze = new TDataSetProvider(this, QStringLiteral("PArticuloze"));
    PArticuloze->DataSetName = QStringLiteral("fdqor.TArticulo");
    PArticuloze->Options = 0;

    CArticulosCODIGO = field(this, CArticulos, QStringLiteral("CODIGO"), ftString, 20);
    CArticulosDESCRIPCION = field(this, CArticulos, QStringLiteral("DESCRIPCION"), ftString, 60);
    CArticulosUNIDAD = field(this, CArticulos, QStringLiteral("UNIDAD"), ftString, 8);
    CArticulosCATEG = field(this, CArticulos, QStringLiteral("CATEG"), ftInteger);
    CArticulosSUBCATEG = field(this, CArticulos, QStringLiteral("SUBCATEG"), ftInteger);
    CArticulosPRECIO = field(this, CArticulos, QStringLiteral("PRECIO"), ftFMTBcd);
    CArticulosPRECIO->Precision = 15;
    CArticulosPRECIO->Scale = 2;
    CArticulosFOTO = field(this, CArticulos, QStringLiteral("FOTO"), ftBlob, 1);
    CArticulosACTIVO = field(this, CArticulos, QStringLiteral("ACTIVO"), ftFixedChar, 1);

    CarticulozeARTI_COD = field(this, Carticuloze, QStringLiteral("ARTI_COD"), ftString, 20, true);
    CarticulozeARTI_DES = field(this, Carticuloze, QStringLiteral("ARTI_DES"), ftString, 100, true);
    CarticulozeARTI_UNIDAD = field(this, Carticuloze, QStringLiteral("ARTI_UNIDAD"), ftString, 10);
    CarticulozeCATE_ID = field(this, Carticuloze, QStringLiteral("CATE_ID"), ftSmallint);
    CarticulozeSUCA_ID = field(this, Carticuloze, QStringLiteral("SUCA_ID"), ftSmallint);
    CarticulozeARTI_FOTO = field(this, Carticuloze, QStringLiteral("ARTI_FOTO"), ftBlob, 1);
    CarticulozeARTI_ACTIVO = field(this, Carticuloze, QStringLiteral("ARTI_ACTIVO"), ftFixedChar, 1);

    DBGridEh2->SetDataSource(DArticulos);
    DBGridEh2->SetColumns({QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"), QStringLiteral("UNIDAD"),
                           QStringLiteral("CATEG"), QStringLiteral("SUBCATEG"), QStringLiteral("PRECIO")});
    DBGridEh2->SetAutoFitColWidths(true);
    DBGridEh2->SetFooterRowCount(1);
    EDBImage1->SetDataSource(DArticulos);
    EDBImage1->SetDataField(QStringLiteral("FOTO"));

    // Only the grid takes the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{DBNavigator2, EDBImage1, Panel1, Panel2})
        w->setFocusPolicy(Qt::NoFocus);
    DBGridEh2->setFocus();
    layoutControls();
}

Tfactarticulos::~Tfactarticulos() {
    if (factarticulos == this) factarticulos = nullptr;
}

void Tfactarticulos::layoutControls() {
    const int w = width(), h = height();
    Panel1->setGeometry(0, h - 37, w, 37);
    DBNavigator2->setGeometry(0, h - 37 - 18, w, 18);
    DBGridEh2->setGeometry(0, 0, w, std::max(0, h - 37 - 18));
    Panel2->raise();
}

void Tfactarticulos::resizeEvent(QResizeEvent* e) {
    TForm::resizeEvent(e);
    layoutControls();
}

void Tfactarticulos::PngSpeedButton1Click(QObject*) { Close(); }

void Tfactarticulos::FormClose(QObject*, TCloseAction&) { CArticulos->Close(); }

void Tfactarticulos::DoKeyDown(int& key, Qt::KeyboardModifiers shift) {
    // Alt+F4 is the window system's close request (the window manager's, when one runs); the
    // form itself binds no key.
    if (key == Qt::Key_F4 && shift == Qt::AltModifier) Close();
}

QString Tfactarticulos::LiteralSQL(const QString& text) {
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

QString Tfactarticulos::SentenciaOrigen(const QString& fecha, const QString& hora) {
    return QStringLiteral("SELECT * FROM ARTICULOS_OSTRAVELA(") + LiteralSQL(fecha) + u',' + LiteralSQL(hora) + u')';
}

QString Tfactarticulos::SentenciaCompania(const QString& hora) {
    // The company id is never part of the text, and neither is the date: the server reads a
    // date text in an order of its own (month first for d/m/y), so it goes as a date.
    return QStringLiteral("UPDATE COMPANIA SET COMP_FECACT = :COMP_FECACT, COMP_HORACT = ") + LiteralSQL(hora) +
           QStringLiteral(" WHERE COMP_ID = :COMP_ID");
}

QByteArray Tfactarticulos::RutaImagen(const QByteArray& folder, const QByteArray& fileName) {
    // A plain name of the folder: no separator of either kind, no drive, nothing that would
    // cut the path short, and not the folder itself or its parent.
    if (folder.isEmpty() || fileName.isEmpty() || fileName == "." || fileName == "..") return {};
    for (const char c : fileName)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return {};
    return folder + '/' + fileName;
}

void Tfactarticulos::FormActivate(QObject*) {
    Panel2->setVisible(true);

    // Without the server's address every picture's URL would lack its host: nothing is
    // uploaded until the settings name it.
    const Settings& ajustes = Settings::Current();
    if (ajustes.ServerAddress().isEmpty())
        throw Exception(QStringLiteral("Falta la dirección del servidor del catálogo: indique ServerAddress en la "
                                       "sección [Tolvane] de ") +
                        ajustes.Path() +
                        QStringLiteral(". Sin ella las direcciones de las imágenes quedarían incompletas; no se "
                                       "subió ningún artículo."));

    // Source: every article changed since the window's start as the access form shows it.
    CArticulos->Close();
    // The ERP takes the date as the operator's short date text, with the year in full.
    const QDate dia = faccesoze->EFecIni->date();
    const QString fecha = ShortDateText(dia);
    const QString hora = faccesoze->EHora->Text();
    CArticulos->CommandText = SentenciaOrigen(fecha, hora);
    CArticulos->Open();

    // What every article shares, worked out once.
    const QString cia = faccesoze->Cia->text();
    const QByteArray ciaBytes = cia.toLocal8Bit();
    const QByteArray urlBase =
        (QStringLiteral("http://") + ajustes.ServerAddress() + QStringLiteral("/tivora/imgarti/")).toLocal8Bit();
    const QByteArray carpeta = QFile::encodeName(QDir::cleanPath(NativePath(CarpetaImagenes())));

    // A stop signal ends the run between two articles, before the window's start is written
    // back: the next run takes up the same articles again.
    const auto stopAsked = [] { return Application && Application->StopRequested(); };
    Refresco refresco(this);
    while (!CArticulos->Eof()) {
        if (stopAsked()) return;
        // Codes travel as bytes: what the ERP holds is what the catalogue gets.
        const QByteArray codigo = CArticulosCODIGO->AsBytes();
        const QString codigoTexto = CArticulosCODIGO->AsString();
        Panel2->setText(QStringLiteral("Actualizando articulo ") + codigoTexto + QStringLiteral("..."));

        Carticuloze->Close();
        Carticuloze->FetchParams();
        Carticuloze->Params.ParamByName(QStringLiteral("COD")).Value = codigo;
        Carticuloze->Open();
        if (Carticuloze->IsEmpty()) {
            Carticuloze->Insert();
            CarticulozeARTI_COD->SetAsBytes(codigo);
        } else {
            Carticuloze->Edit();
        }
        const QByteArray nombreImagen = ciaBytes + '-' + codigo + ".jpg";
        CarticulozeARTI_DES->SetAsBytes(CArticulosDESCRIPCION->AsBytes());
        CarticulozeARTI_UNIDAD->SetAsBytes(CArticulosUNIDAD->AsBytes());
        CarticulozeCATE_ID->SetAsInteger(CArticulosCATEG->AsInteger());
        CarticulozeSUCA_ID->SetAsInteger(CArticulosSUBCATEG->AsInteger());
        const bool conFoto = !CArticulosFOTO->IsNull();
        if (conFoto) CarticulozeARTI_FOTO->SetAsBytes(urlBase + nombreImagen);
        CarticulozeARTI_ACTIVO->SetAsString(QStringLiteral("S"));
        Carticuloze->Post();
        if (Carticuloze->ApplyUpdates(0) > 0) {
            // A refused row raises nothing and the run goes on, but the operator must be able
            // to find out that this article was not stored.
            fdqor->AnotarError(QStringLiteral("Articulo ") + TextOfBytes(codigo) + QStringLiteral(" no actualizado: ") +
                               Carticuloze->LastApply().refused.value(0));
        }

        if (conFoto) {
            Panel2->setText(QStringLiteral("Exportando imagen articulo ") + codigoTexto + QStringLiteral("..."));
            refresco.Pintar();
            const QByteArray ruta = RutaImagen(carpeta, nombreImagen);
            if (!ruta.isEmpty()) EDBImage1->SaveToFile(ruta);
        }
        CArticulos->Next();
    }

    if (stopAsked()) return;

    // The window's start as shown goes back onto the company's row.
    TClientDataSet* cborrar = faccesoze->CBorrar;
    cborrar->Close();
    cborrar->CommandText = SentenciaCompania(hora);
    cborrar->Params.Clear();
    cborrar->Params.Add(QStringLiteral("COMP_FECACT"), ftDate, ptInput).Value = dia;
    cborrar->Params.Add(QStringLiteral("COMP_ID"), ftString, ptInput).Value = ciaBytes;
    cborrar->Execute();

    Panel2->setVisible(false);
}
