/*
 * Computes a stable row order for a change log's visible rows. Each sort column is first turned
 * into a KeyColumn that holds its values in one comparable form: collation keys for text, bytes
 * for blobs, doubles for decimals and floats, and 64-bit integers for the rest. Because of this,
 * the sort never converts a value during a comparison. The comparator walks the keys in order, and
 * the first column that differs decides, reversed for a descending key. Without columns, the rows
 * are ordered by their Id.
 */
#include "platform/dataset/sorting.h"

#include <QCollator>
#include <algorithm>
#include <numeric>

#include "platform/ansitext.h"
#include "platform/dataset/fieldtype.h"
#include "platform/firebird/blobspill.h"

namespace {

// One sort key's values, made comparable once before sorting.
struct KeyColumn {
    TypeFamily family = TypeFamily::Unknown;
    bool ascending = true;
    std::vector<char> null;
    std::vector<qint64> ints;
    std::vector<double> reals;
    std::vector<QCollatorSortKey> texts;
    std::vector<QByteArray> bytes;

    int compare(int a, int b) const {
        // Nulls equal one another and come before any value. With a null a and a value b, this
        // gives 0 - 1 = -1. A descending key reverses this result like any other.
        if (null[a] || null[b]) return int(!null[a]) - int(!null[b]);
        switch (family) {
        case TypeFamily::Text: return texts[a].compare(texts[b]);
        case TypeFamily::Blob: return bytes[a] < bytes[b] ? -1 : bytes[a] > bytes[b];
        case TypeFamily::Decimal:
        case TypeFamily::Float: return reals[a] < reals[b] ? -1 : reals[a] > reals[b];
        default: return ints[a] < ints[b] ? -1 : ints[a] > ints[b];  // integers, booleans, dates and times
        }
    }
};

}  // namespace

std::vector<int> SortOrder(const ChangeLog& rows, const std::vector<SortColumn>& columns) {
    const int n = rows.Size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (columns.empty()) {
        std::stable_sort(order.begin(), order.end(), [&rows](int a, int b) { return rows.At(a).Id() < rows.At(b).Id(); });
        return order;
    }

    std::vector<KeyColumn> keys;
    QCollator collator;
    for (const SortColumn& sc : columns) {
        KeyColumn kc;
        kc.family = FamilyOf(sc.type);
        kc.ascending = sc.ascending;
        kc.null.resize(n);
        if (kc.family == TypeFamily::Text) kc.texts.reserve(n);
        for (int i = 0; i < n; ++i) {
            const QVariant& v = rows.At(i).Values().at(sc.column);
            kc.null[i] = !v.isValid();
            switch (kc.family) {
            case TypeFamily::Text:
                // Folded first: the C locale's collator compares code points, letter case included.
                kc.texts.push_back(collator.sortKey(ShowBytes(v.toByteArray()).toCaseFolded()));
                break;
            case TypeFamily::Blob: kc.bytes.push_back(InMemory(v).toByteArray()); break;
            case TypeFamily::Decimal:
            case TypeFamily::Float:
                kc.reals.push_back(v.toDouble());  // decimal text: read in the C locale
                break;
            case TypeFamily::Date:
            case TypeFamily::Time:
            case TypeFamily::DateTime:
                // A null has no ticks (its day would overflow them); nulls never reach the value.
                kc.ints.push_back(kc.null[i] ? 0 : TimeTicks(v));
                break;
            default: kc.ints.push_back(v.toLongLong()); break;
            }
        }
        keys.push_back(std::move(kc));
    }
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        for (const KeyColumn& kc : keys) {
            const int c = kc.compare(a, b);
            // c is taken from a's side. An ascending key puts a first when c < 0, a descending key
            // when c > 0.
            if (c != 0) return kc.ascending ? c < 0 : c > 0;
        }
        // Rows that tie on every key are not reordered, since stable_sort keeps their present
        // relative order.
        return false;
    });
    return order;
}
