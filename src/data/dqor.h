#pragma once
// The data module: the two database connections, the three queries the forms' providers
// reach, and the one error routine of the program.

#include <QObject>

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "platform/firebird/sqlconnection.h"

class Tfdqor : public QObject {
    Q_OBJECT
public:
    explicit Tfdqor(QObject* owner);
    ~Tfdqor() override;

    // Components, in the order they are built.
    TSQLConnection* Tolvane;  // catalogue database
    TSQLQuery* QBorrar;       // on Tolvane, statement supplied by the access form's client dataset
    TSQLConnection* Dalmero;  // ERP database
    TSQLQuery* QArticulos;    // on Dalmero, statement supplied by the upload form's client dataset
    TSQLQuery* TArticulo;     // on Tolvane: one catalogue article by its code

    QString DirErrores;   // folder of the error log
    QString OrigenError;  // context written in every log record

    void ManejarError(QObject* Sender, TCustomClientDataSet* DataSet, Exception& E, TUpdateKind UpdateKind,
                      TResolverResponse& Response);
    void ConfigurarProviders(QObject* root);
    void ManejarClientError(TCustomClientDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
    void ENoManejada(QObject* Sender, Exception& E);
    void DataModuleCreate(QObject* Sender);

    // The text the error box shows for a message, by the case the arguments select.
    static QString TextoError(QObject* Sender, TCustomClientDataSet* DataSet, const QString& M);
    // One record of the error log, line end included: the date and the time as the regional
    // settings write them, and the message's text with any database bytes it carries as they
    // came (ansitext.h, TextOfBytes).
    QByteArray RegistroError(const QString& message) const;
    // Appends a record to the error log; failures are silent.
    void AnotarError(const QString& message) const;
};

extern Tfdqor* fdqor;
