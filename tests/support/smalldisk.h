#pragma once
// A small tmpfs mounted on a folder, for tests that need a full disk. Mounting needs root;
// when it fails, Why() says why and the test skips, saying so.
//
//   SmallDisk disk(dir.File("disk"), 4 << 20);
//   if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
//   ... put a database there ...
//   ASSERT_TRUE(disk.Fill());   // no byte left (or Fill(spare) leaves that much)
//   ... the database now fails to grow ...
//   disk.Free();                // the space comes back

#include <QString>
#include <string>

class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();  // unmounts, lazily: a file still open does not keep the mount
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const QString& Folder() const { return folder_; }

    // Takes the free space with a file of its own, leaving `spare` bytes free.
    bool Fill(qint64 spare = 0);
    // Gives back what Fill took.
    void Free();

private:
    QString folder_;
    bool mounted_ = false;
    std::string why_;
};
