#pragma once
// Owner of a prepared statement: freed when dropped. It keeps its input and output metadata,
// which the prepare fetched with it.

#include <QByteArray>

#include "platform/firebird/attachment.h"
#include "platform/firebird/cursor.h"
#include "platform/firebird/transaction.h"

namespace fb {

class Statement {
public:
    // Prepares `sql` (bytes as the server takes them) in `tra`. Raises EDatabaseError.
    Statement(Attachment& att, Transaction& tra, const QByteArray& sql, unsigned dialect = 3);
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    // The kind of statement: isc_info_sql_stmt_select, _insert, _ddl, ...
    unsigned Type() const { return type_; }
    bool IsSelect() const {
        return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
    }
    Firebird::IMessageMetadata* InputMetadata() const { return in_.get(); }
    Firebird::IMessageMetadata* OutputMetadata() const { return out_.get(); }

    // Runs a statement that opens no cursor; `outData` receives its output row in the layout
    // of OutputMetadata(), if it has one (null when it has none). Raises EDatabaseError.
    void Execute(Transaction& tra, Firebird::IMessageMetadata* in, void* inData, void* outData = nullptr);
    // Opens the cursor of a SELECT; rows come in the layout of OutputMetadata(). Raises EDatabaseError.
    Cursor Open(Transaction& tra, Firebird::IMessageMetadata* in, void* inData);
    // Rows inserted, updated or deleted by the last Execute (through a server, a round trip).
    quint64 AffectedRows();
    // Frees; the interface goes whether or not the call succeeds. Raises EDatabaseError.
    void Free();

private:
    const Client* c_;
    Firebird::IStatement* stmt_ = nullptr;
    unsigned type_ = 0;
    Ref<Firebird::IMessageMetadata> in_, out_;
};

}  // namespace fb
