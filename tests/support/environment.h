#pragma once
// An environment variable set (or, with no value, unset) while the guard lives and put back as
// it was when it goes: unset if it was unset, else its old value (even an empty one).
//
//   const ScopedEnv tmpdir("TMPDIR", QFile::encodeName(dir.path()));
//   const ScopedEnv none("TIVORA_SETTINGS", std::nullopt);

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name), saved_(qgetenv(name)) {
        if (value) qputenv(name_, *value); else qunsetenv(name_);
    }
    ~ScopedEnv() {
        if (saved_.isNull()) qunsetenv(name_); else qputenv(name_, saved_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray saved_;
};
