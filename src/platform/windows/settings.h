#pragma once
// The program's settings: an INI file named by the environment variable TIVORA_SETTINGS, else
// /etc/tivora/tivora.ini. Read once and kept; Reload() reads it again (tests).
//
// Values are taken literally (a Windows path such as C:\TIVORA\TOLVANE.FDB keeps its
// backslashes); blanks around keys and values are dropped. Section and key names are compared
// without regard to case. A password is used only when the file may be read and written by
// its owner alone; otherwise Error() says so and the password stays empty. No password is
// built in.

#include <QChar>
#include <QHash>
#include <QMap>
#include <QString>

struct DatabaseLogin {
    QString database;
    QString userName;
    QString password;
};

class Settings {
public:
    static const Settings& Current();
    static const Settings& Reload();
    static QString DefaultPath();
    // Reads one file, without touching the kept settings.
    static Settings Read(const QString& path);

    const QString& Path() const { return path_; }
    bool Found() const { return found_; }
    // Why part of the file was not used (empty when all is well). Never holds a password.
    const QString& Error() const { return error_; }

    // A value by section and key; def when absent.
    QString Value(const QString& section, const QString& key, const QString& def = {}) const;

    // [Drives]: the folder of each drive letter that has one, by upper-case letter.
    QMap<QChar, QString> Drives() const;
    // [Tolvane] ServerAddress: the catalogue server's address.
    QString ServerAddress() const;
    // [Text] CodePage: the code page of the databases' 8-bit text, for display (ansitext.h).
    QString CodePage() const;
    DatabaseLogin Tolvane() const;  // [Tolvane] Database, User_Name (default "sysdba"), Password
    DatabaseLogin Dalmero() const;  // [Dalmero] the same keys

private:
    DatabaseLogin login(const QString& section) const;

    QString path_;
    bool found_ = false;
    QString error_;
    QHash<QString, QHash<QString, QString>> values_;  // by folded section, folded key
};
