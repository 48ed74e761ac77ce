#pragma once
// The upload form: its activation runs the upload of the articles changed since the start of
// the company's window, then it shows the articles read until the operator closes it.

#include "platform/dataset/datasource.h"
#include "platform/dataset/provider.h"
#include "platform/widgets/form.h"

class QLabel;
class QFrame;
class TDBGridEh;
class TDBNavigator;
class TEDBImage;
class TSpeedButton;

class Tfactarticulos : public TForm {
    Q_OBJECT
public:
    explicit Tfactarticulos(QWidget* owner);
    ~Tfactarticulos() override;

    TDBGridEh* DBGridEh2;
    TDBNavigator* DBNavigator2;
    QFrame* Panel1;
    TSpeedButton* PngSpeedButton1;
    QLabel* Panel2;
    TEDBImage* EDBImage1;

    TClientDataSet* CArticulos;
    TDataSetProvider* PArticulos;
    TDataSource* DArticulos;
    TClientDataSet* Carticuloze;
    TDataSetProvider* PArticuloze;

    // Field objects of the source and the target.
    TField* CArticulosCODIGO;
    TField* CArticulosDESCRIPCION;
    TField* CArticulosUNIDAD;
    TField* CArticulosCATEG;
    TField* CArticulosSUBCATEG;
    TField* CArticulosPRECIO;
    TField* CArticulosFOTO;
    TField* CArticulosACTIVO;
    TField* CarticulozeARTI_COD;
    TField* CarticulozeARTI_DES;
    TField* CarticulozeARTI_UNIDAD;
    TField* CarticulozeCATE_ID;
    TField* CarticulozeSUCA_ID;
    TField* CarticulozeARTI_FOTO;
    TField* CarticulozeARTI_ACTIVO;

    void FormActivate(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void PngSpeedButton1Click(QObject* Sender);

    // The image folder, as the system names it.
    static QString CarpetaImagenes() { return QStringLiteral("c:\\wamp\\www\\tivora\\imgarti\\"); }
    // The native path of a picture file: the folder (native, as the file system's bytes) and
    // the file name joined, or empty when the name would leave the folder (a separator, a
    // drive, a NUL byte). Names stay bytes: an 8-bit article code names its file as stored.
    static QByteArray RutaImagen(const QByteArray& folder, const QByteArray& fileName);
    // Text made an SQL string literal: between single quotes, each single quote doubled.
    static QString LiteralSQL(const QString& text);
    // The source statement for the window's date and time texts.
    static QString SentenciaOrigen(const QString& fecha, const QString& hora);
    // The company update for the window's time text; the date and the company id are its
    // parameters COMP_FECACT and COMP_ID.
    static QString SentenciaCompania(const QString& hora);

protected:
    void DoActivate() override { FormActivate(this); }
    void DoClose(TCloseAction& action) override { FormClose(this, action); }
    void DoKeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutControls();
};

extern Tfactarticulos* factarticulos;
