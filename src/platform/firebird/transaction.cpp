#include "platform/firebird/transaction.h"

#include "platform/firebird/status.h"

namespace fb {

QByteArray TransactionOptions::ParameterBlock() const {
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3)).append(char(readOnly ? isc_tpb_read : isc_tpb_write));
    switch (isolation) {
    case Snapshot: tpb.append(char(isc_tpb_concurrency)); break;
    case ReadCommittedRecordVersion: tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_rec_version)); break;
    case ReadCommitted: tpb.append(char(isc_tpb_read_committed)).append(char(isc_tpb_no_rec_version)); break;
    }
    tpb.append(char(wait ? isc_tpb_wait : isc_tpb_nowait));
    return tpb;
}

Transaction::Transaction(Attachment& att, const TransactionOptions& options) : c_(&att.client()) {
    const QByteArray tpb = options.ParameterBlock();
    Status st(*c_);
    tra_ = att->startTransaction(&st, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
}

Transaction::~Transaction() {
    if (!tra_) return;
    Status st(*c_, Status::Quiet);
    tra_->rollback(&st);
    if (st.Failed()) tra_->release();
}

void Transaction::End(bool commit) {
    Firebird::ITransaction* tra = tra_;
    tra_ = nullptr;
    try {
        Status st(*c_);
        // Either call releases the interface when it succeeds.
        if (commit) tra->commit(&st);
        else tra->rollback(&st);
    } catch (...) {
        tra->release();
        throw;
    }
}

void Transaction::Commit() { End(true); }
void Transaction::Rollback() { End(false); }

void Transaction::CommitRetaining() {
    Status st(*c_);
    tra_->commitRetaining(&st);
}

}  // namespace fb
