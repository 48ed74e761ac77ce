/*
 * Builds the transaction parameter block from the options and starts the transaction with it. The
 * transaction ends by commit or rollback through End, or by a quiet rollback in the destructor.
 */
#include "platform/firebird/transaction.h"

#include "platform/firebird/status.h"

namespace fb {

QByteArray TransactionOptions::ParameterBlock() const {
    QByteArray tpb;
    // With the defaults (read committed, not read-only, wait) the block is five bytes: version,
    // write, read_committed, no_rec_version, wait. Snapshot adds one isolation byte, so it makes
    // four.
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

namespace {
void CommitIt(Firebird::ITransaction* tra, Status* st) { tra->commit(st); }
void RollBackIt(Firebird::ITransaction* tra, Status* st) { tra->rollback(st); }
}  // namespace

Transaction::~Transaction() {
    // After Commit or Rollback, tra_ is empty and nothing is rolled back here.
    EndQuietly(*c_, tra_, RollBackIt);
}

void Transaction::Commit() {
    End(*c_, tra_, CommitIt);
}
void Transaction::Rollback() {
    End(*c_, tra_, RollBackIt);
}

void Transaction::CommitRetaining() {
    Status st(*c_);
    // tra_ is not emptied, so a later Commit, Rollback or the destructor still ends the handle.
    tra_->commitRetaining(&st);
}

}  // namespace fb
