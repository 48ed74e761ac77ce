/*
 * Builds the SQL that writes one pending row change into a table. UpdateTable picks the target
 * table from the column descriptions. ApplyStatementFor turns an insert, modify or delete into one
 * statement with '?' marks, and its params list holds the values in the same order. Each column's
 * origin name is used; the relation decides whether the column belongs to the table.
 */
#include "platform/dataset/applysql.h"

#include <QStringList>

#include "platform/dataset/fieldtype.h"
#include "platform/exceptions.h"

QString UpdateTable(const QList<FieldDesc>& fields) {
    for (const FieldDesc& f : fields)
        if (!f.relation.isEmpty() && !f.origin.isEmpty()) return f.relation;
    return {};
}

ApplyStatement ApplyStatementFor(const QString& table, const QList<FieldDesc>& fields, const RowChange& change,
                                 unsigned dialect) {
    // Dialect 1 leaves identifiers bare. Every other dialect wraps them in double quotes and
    // doubles any quote inside, so a column named a"b is written "a""b".
    const bool quote = dialect != 1;
    auto name = [quote](QString id) {
        return quote ? QLatin1Char('"') + id.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"') : id;
    };
    // A column takes part only when it has an origin and its relation equals the table, ignoring
    // case. An expression column (empty origin) or a column read from a joined table is skipped.
    auto ofTable = [&](int i) {
        return !fields[i].origin.isEmpty() && fields[i].relation.compare(table, Qt::CaseInsensitive) == 0;
    };

    ApplyStatement st;
    auto appendWhere = [&]() {
        QStringList conds;
        for (int i = 0; i < fields.size(); ++i) {
            // Blob columns never go into the condition. A null value as read (an invalid QVariant)
            // becomes IS NULL with no parameter. For example ID=5 and NAME null give WHERE "ID" =
            // ? AND "NAME" IS NULL with params [5]. These params follow any SET params, so they
            // line up with the marks.
            if (!ofTable(i) || IsBlobType(fields[i].kind)) continue;
            const QVariant& old = change.oldValues.value(i);
            if (!old.isValid()) {
                conds << name(fields[i].origin) + QLatin1String(" IS NULL");
            } else {
                conds << name(fields[i].origin) + QLatin1String(" = ?");
                st.params << old;
            }
        }
        if (conds.isEmpty()) throw EDatabaseError(QStringLiteral("Unable to find record. No key specified"));
        st.sql += QLatin1String(" WHERE ") + conds.join(QLatin1String(" AND "));
    };

    switch (change.kind) {
    case ukInsert: {
        QStringList cols, marks;
        for (int i = 0; i < fields.size(); ++i) {
            if (!ofTable(i) || !change.changed.value(i)) continue;
            cols << name(fields[i].origin);
            marks << QStringLiteral("?");
            st.params << change.newValues.value(i);
        }
        // An insert that set none of the table's columns becomes INSERT INTO t DEFAULT VALUES.
        st.sql = QLatin1String("INSERT INTO ") + name(table) +
                 (cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                 : QLatin1String(" (") + cols.join(QLatin1String(", ")) + QLatin1String(") VALUES (") +
                                       marks.join(QLatin1String(", ")) + QLatin1Char(')'));
        break;
    }
    case ukModify: {
        QStringList sets;
        for (int i = 0; i < fields.size(); ++i) {
            if (!ofTable(i) || !change.changed.value(i)) continue;
            sets << name(fields[i].origin) + QLatin1String(" = ?");
            st.params << change.newValues.value(i);
        }
        // A modify that set none of this table's columns returns an empty statement, meaning there
        // is nothing to write.
        if (sets.isEmpty()) return {};
        st.sql = QLatin1String("UPDATE ") + name(table) + QLatin1String(" SET ") + sets.join(QLatin1String(", "));
        appendWhere();
        break;
    }
    case ukDelete:
        st.sql = QLatin1String("DELETE FROM ") + name(table);
        appendWhere();
        break;
    }
    return st;
}
