/*
 * Wraps one prepared statement. The constructor prepares it and reads its type and both metadata.
 * Execute and Open run it in a given transaction, and Free or the destructor ends it through End
 * or EndQuietly. Each call makes a raising Status, so a failed server call throws EDatabaseError.
 */
#include "platform/firebird/statement.h"

#include "platform/firebird/status.h"

namespace fb {

namespace {
void FreeStatement(Firebird::IStatement* stmt, Status* st) { stmt->free(st); }
}  // namespace

Statement::Statement(Attachment& att, Transaction& tra, const QByteArray& sql, unsigned dialect) : c_(&att.client()) {
    Status st(*c_);
    stmt_ = att->prepare(&st, tra.get(), unsigned(sql.size()), sql.constData(), dialect,
                         Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    // No destructor runs for a half-built object, so a failure after a successful prepare would
    // leave stmt_ open; it is freed quietly and the error is thrown again.
    try {
        type_ = stmt_->getType(&st);
        in_.Reset(stmt_->getInputMetadata(&st));
        out_.Reset(stmt_->getOutputMetadata(&st));
    } catch (...) {
        EndQuietly(*c_, stmt_, FreeStatement);
        throw;
    }
}

Statement::Statement(Statement&& o) noexcept
    : c_(o.c_), stmt_(o.stmt_), type_(o.type_), in_(std::move(o.in_)), out_(std::move(o.out_)) {
    o.stmt_ = nullptr;
}

Statement::~Statement() {
    EndQuietly(*c_, stmt_, FreeStatement);
}

void Statement::Execute(Transaction& tra, Firebird::IMessageMetadata* in, void* inData, void* outData) {
    Status st(*c_);
    // Output metadata is passed only along with a buffer to receive the row.
    stmt_->execute(&st, tra.get(), in, inData, outData ? out_.get() : nullptr, outData);
}

Cursor Statement::Open(Transaction& tra, Firebird::IMessageMetadata* in, void* inData) {
    Status st(*c_);
    return Cursor(*c_, stmt_->openCursor(&st, tra.get(), in, inData, out_.get(), 0));
}

quint64 Statement::AffectedRows() {
    Status st(*c_);
    return stmt_->getAffectedRecords(&st);
}

void Statement::Free() {
    // End empties stmt_ first, so the destructor afterwards finds nothing to free.
    End(*c_, stmt_, FreeStatement);
}

}  // namespace fb
