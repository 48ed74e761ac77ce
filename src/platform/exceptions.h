#pragma once
// Exception classes of the platform stand-in. Every failure of the system travels as one of
// these; the application object hands whatever escapes a handler to the installed handler.

#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    virtual ~Exception() = default;
    const QString& Message() const { return message_; }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

#define TIVORA_EXCEPTION(Name, Base)                                              \
    class Name : public Base {                                                    \
    public:                                                                       \
        using Base::Base;                                                         \
        QString ClassName() const override { return QStringLiteral(#Name); }      \
    };

// The silent abort: never reported by the application.
TIVORA_EXCEPTION(EAbort, Exception)
TIVORA_EXCEPTION(EConvertError, Exception)
TIVORA_EXCEPTION(ERegistryException, Exception)
TIVORA_EXCEPTION(EFCreateError, Exception)
TIVORA_EXCEPTION(EWriteError, Exception)
TIVORA_EXCEPTION(EReadError, Exception)
TIVORA_EXCEPTION(EOleException, Exception)
TIVORA_EXCEPTION(EInvalidOperation, Exception)

// Errors of the database layer and of datasets and fields.
class EDatabaseError : public Exception {
public:
    explicit EDatabaseError(QString message, int errorCode = 0, QString sqlState = {})
        : Exception(std::move(message)), errorCode_(errorCode), sqlState_(std::move(sqlState)) {}
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
    // First code of the server's status vector (0 when the error is the client's own).
    int ErrorCode() const { return errorCode_; }
    const QString& SqlState() const { return sqlState_; }

private:
    int errorCode_;
    QString sqlState_;
};

TIVORA_EXCEPTION(EDBEditError, EDatabaseError)

// A change refused while a provider applies a client's change log.
class EUpdateError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    QString ClassName() const override { return QStringLiteral("EUpdateError"); }
};
