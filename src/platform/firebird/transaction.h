#pragma once
// Owner of a transaction: started when made, rolled back when dropped without a commit.

#include <QByteArray>

#include "platform/firebird/attachment.h"

namespace fb {

struct TransactionOptions {
    enum Isolation {
        ReadCommitted,               // waits for (or refuses) a row another transaction is changing
        ReadCommittedRecordVersion,  // reads the last committed version of such a row
        Snapshot,                    // sees the database as it was when the transaction started
    };
    Isolation isolation = ReadCommitted;
    bool readOnly = false;
    bool wait = true;  // on a lock conflict: wait for the other transaction, or fail at once

    // The transaction parameter block these options make.
    QByteArray ParameterBlock() const;
};

class Transaction {
public:
    Transaction(Attachment& att, const TransactionOptions& options = {});  // raises EDatabaseError
    Transaction(Transaction&& o) noexcept : c_(o.c_), tra_(o.tra_) { o.tra_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    // Each ends the transaction; the interface goes whether or not the call succeeds.
    // Raise EDatabaseError.
    void Commit();
    void Rollback();
    // Commits and goes on in a new transaction with the same options.
    void CommitRetaining();

    Firebird::ITransaction* get() const { return tra_; }

private:
    const Client* c_;
    Firebird::ITransaction* tra_;
};

}  // namespace fb
