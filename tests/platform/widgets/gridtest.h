#pragma once
// Shared by the grid's tests: a provider that only counts (nothing the grid does may reach
// one) and column descriptions.

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "support/columns.h"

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

using testcols::Col;

}  // namespace gridtest
