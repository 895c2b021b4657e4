#pragma once

#include <QByteArray>

// A tmpfs of a few pages mounted on a new folder: a real disk that runs full. Only root may mount,
// so mounted() is false for anyone else, and where the system refuses the mount.
class SmallTmpfs
{
public:
    SmallTmpfs(const QByteArray& directory, qint64 bytes);
    // Unmounts even while a file on it is still open, and removes the folder.
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }

    // Writes a file of that name on it until the disk is full.
    void FillUp(const QByteArray& name) const;

private:
    QByteArray directory_;
    bool mounted_ = false;
};
