#pragma once
// The access form: the main window, where the operator chooses the catalogue database, logs
// in with the company number and starts the export.

#include <QByteArrayList>
#include <memory>

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "platform/widgets/datepicker.h"
#include "platform/widgets/form.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class TDBDateTimeEditEh;
class TSpeedButton;

class Tfaccesoze : public TForm {
    Q_OBJECT
public:
    explicit Tfaccesoze(QWidget* owner = nullptr);
    ~Tfaccesoze() override;

    // Components, in the order of the form's description.
    QFrame* Panel2;
    QLabel* Label2;
    QGroupBox* GroupBox1;
    QLabel* Label5;
    QComboBox* Servidor;
    QLabel* Label8;
    QLineEdit* Tusua;
    QLabel* Label9;
    QLineEdit* TClave;
    QLabel* Label6;
    QLineEdit* Cia;
    QGroupBox* GroupBox2;
    QLabel* Label7;
    QLineEdit* Ubicacion;
    QLabel* Label4;
    TDateTimePicker* EFecIni;
    TDBDateTimeEditEh* EHora;
    QFrame* Panel1;
    TSpeedButton* SpeedButton1;
    QLabel* Label10;
    TSpeedButton* SpeedButton2;
    QLabel* Panel5;
    TDataSetProvider* PBorrar;
    TClientDataSet* CBorrar;

    QByteArrayList Servidores;  // the server list's entries, as bytes

    // Handlers.
    void FormCreate(QObject* Sender);
    void FormActivate(QObject* Sender);
    void FormKeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void Enteratab(QObject* Sender, char& Key);
    void CiaExit(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    QString diraplicacion();

    // The status text while connecting.
    static QString TextoConectando() { return QStringLiteral("Conectando a la base de datos Tivora ..."); }

protected:
    void DoActivate() override { FormActivate(this); }
    void DoKeyDown(int& key, Qt::KeyboardModifiers shift) override { FormKeyDown(this, key, shift); }
    void DoClose(TCloseAction& action) override { FormClose(this, action); }
    void resizeEvent(QResizeEvent* e) override;

private:
    class ControlFilter;
    void layoutControls();
    // Enter as Tab, Tab out of the date picker, and leaving Cia, for the controls that carry
    // them; seen through a filter object of their own, once per event (the form itself already
    // watches the whole application for its key preview).
    bool controlEvent(QObject* watched, QEvent* e);
    std::unique_ptr<QObject> controlFilter_;
    bool exported_ = false;
};

extern Tfaccesoze* faccesoze;

// The date and time of a company row as the form shows them.
QDate FechaDeColumna(const QVariant& value);
QString HoraDeColumna(const QVariant& value);
