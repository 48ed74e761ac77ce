/*
 * Keeps the program's parameters in one static list filled by InitCommandLine. Entry 0 is argv[0].
 * Later entries are the non-null arguments with double quotes removed and empty results skipped.
 * Each entry remembers the argv string it came from, so BlankParamArgument can zero that string in
 * place.
 */
#include "platform/windows/cmdline.h"

#include <cstring>
#include <vector>

namespace {

struct Param {
    QByteArray bytes;
    char* source;  // the argv entry it came from
};

std::vector<Param>& params() {
    static std::vector<Param> list;  // [0] is the program
    return list;
}

}  // namespace

void InitCommandLine(int argc, char** argv) {
    auto& list = params();
    list.clear();
    if (argc <= 0 || !argv) return;
    list.push_back({QByteArray(argv[0]), argv[0]});
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        QByteArray bytes(argv[i]);
        bytes.replace('"', QByteArray());
        if (bytes.isEmpty()) continue;
        list.push_back({bytes, argv[i]});
    }
}

// The program entry is not counted, so argc 3 with no empty arguments gives 2.
int ParamCount() { return params().empty() ? 0 : int(params().size()) - 1; }

QString ParamStr(int index) { return QString::fromLocal8Bit(ParamBytes(index)); }

QByteArray ParamBytes(int index) {
    const auto& list = params();
    if (index < 0 || std::size_t(index) >= list.size()) return {};
    return list[std::size_t(index)].bytes;
}

bool BlankParamArgument(int index) {
    auto& list = params();
    // Index 0, the program, can never be blanked.
    if (index < 1 || std::size_t(index) >= list.size()) return false;
    char* source = list[std::size_t(index)].source;
    if (!source) return false;
    std::memset(source, 0, std::strlen(source));
    return true;
}
