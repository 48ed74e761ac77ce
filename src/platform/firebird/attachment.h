#pragma once
// Owner of an attachment to a database: attached (or the database created) when made,
// detached when dropped. Its options are the attach parameter block's, built in one place.

#include <QByteArray>
#include <QString>
#include <optional>

#include <firebird/Interface.h>

#include "platform/firebird/client.h"

namespace fb {

struct AttachOptions {
    QString user;      // each text is sent as the locale's 8-bit bytes; empty: left out
    QString password;
    QString role;
    QString charset;   // the connection's character set (lc_ctype)
    int dialect = 3;
    int pageSize = 0;                  // when creating; 0: the engine's default
    std::optional<bool> forcedWrites;  // unset: as the database has it

    // The attach parameter block these options make. Raises EDatabaseError.
    QByteArray ParameterBlock(const Client& c) const;
};

class Attachment {
public:
    // Attaches to `database` (bytes as the client library takes them). Raises EDatabaseError
    // with the server's text after "SQL Server Error: ".
    Attachment(const Client& c, const QByteArray& database, const AttachOptions& options = {});
    // Creates the database file and attaches to it.
    static Attachment Create(const Client& c, const QByteArray& database, const AttachOptions& options = {});

    Attachment(Attachment&& o) noexcept : c_(o.c_), att_(o.att_) { o.att_ = nullptr; }
    Attachment& operator=(Attachment&&) = delete;
    Attachment(const Attachment&) = delete;
    ~Attachment();

    // Detaches; the interface goes whether or not the detach succeeds. Raises EDatabaseError.
    void Detach();

    Firebird::IAttachment* get() const { return att_; }
    Firebird::IAttachment* operator->() const { return att_; }
    const Client& client() const { return *c_; }

private:
    Attachment(const Client& c, Firebird::IAttachment* att) : c_(&c), att_(att) {}
    const Client* c_;
    Firebird::IAttachment* att_;
};

}  // namespace fb
