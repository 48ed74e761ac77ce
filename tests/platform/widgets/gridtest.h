#pragma once
// Shared by the grid's tests: a provider that only counts (nothing the grid does may reach
// one) and column descriptions.

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"

namespace gridtest {

class SpyProvider : public TCustomProvider {
public:
    using TCustomProvider::TCustomProvider;
    int calls = 0;
    void GetRecords(const QString&, const TParams&, QList<FieldDesc>*, QList<Row>*) override {
        ++calls;
    }
    TParams GetParams() override { return ++calls, TParams{}; }
    int Execute(const QString&, const TParams&) override { return ++calls; }
    ApplyResult ApplyUpdates(const QList<FieldDesc>&, const QList<RowChange>&, int) override {
        return ++calls, ApplyResult{};
    }
};

inline FieldDesc Col(const char* name, TFieldType kind, int size = 0) {
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.kind = kind;
    d.size = size;
    if (kind == ftFMTBcd) {
        d.precision = 15;
        d.scale = 2;
    }
    return d;
}

}  // namespace gridtest
