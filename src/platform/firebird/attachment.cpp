/*
 * Builds the database parameter block from AttachOptions and uses it to attach to, or create, a
 * database through the dispatcher provider. The resulting interface is held in an Attachment.
 * Detach and the destructor both hand that interface to End or EndQuietly, with DetachFrom as the
 * step that finishes it.
 */
#include "platform/firebird/attachment.h"

#include "platform/firebird/status.h"

namespace fb {

QByteArray AttachOptions::ParameterBlock(const Client& c) const {
    Status st(c);
    Firebird::IXpbBuilder* dpb = c.util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    struct Dispose {
        Firebird::IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } dispose{dpb};
    auto putText = [&](unsigned char tag, const QString& value) {
        if (!value.isEmpty()) dpb->insertString(&st, tag, value.toLocal8Bit().constData());
    };
    dpb->insertInt(&st, isc_dpb_sql_dialect, dialect);
    putText(isc_dpb_user_name, user);
    putText(isc_dpb_password, password);
    putText(isc_dpb_sql_role_name, role);
    putText(isc_dpb_lc_ctype, charset);
    if (pageSize > 0) dpb->insertInt(&st, isc_dpb_page_size, pageSize);
    // An unset optional adds nothing, so the database keeps its own setting.
    if (forcedWrites) dpb->insertInt(&st, isc_dpb_force_write, *forcedWrites ? 1 : 0);
    const unsigned length = dpb->getBufferLength(&st);
    const unsigned char* buffer = dpb->getBuffer(&st);
    // The bytes are copied out while the builder still lives, because Dispose runs only after this
    // return value is made.
    return QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(length));
}

Attachment::Attachment(const Client& c, const QByteArray& database, const AttachOptions& options) : c_(&c) {
    const QByteArray dpb = options.ParameterBlock(c);
    Ref<Firebird::IProvider> provider(c.master->getDispatcher());
    Status st(c);
    att_ = provider->attachDatabase(&st, database.constData(), unsigned(dpb.size()),
                                    reinterpret_cast<const unsigned char*>(dpb.constData()));
}

Attachment Attachment::Create(const Client& c, const QByteArray& database, const AttachOptions& options) {
    const QByteArray dpb = options.ParameterBlock(c);
    Ref<Firebird::IProvider> provider(c.master->getDispatcher());
    Status st(c);
    return Attachment(c, provider->createDatabase(&st, database.constData(), unsigned(dpb.size()),
                                                  reinterpret_cast<const unsigned char*>(dpb.constData())));
}

namespace {
void DetachFrom(Firebird::IAttachment* att, Status* st) { att->detach(st); }
}  // namespace

// A lost connection fails to detach: the interface goes all the same.
Attachment::~Attachment() {
    EndQuietly(*c_, att_, DetachFrom);
}

void Attachment::Detach() {
    End(*c_, att_, DetachFrom);
}

}  // namespace fb
