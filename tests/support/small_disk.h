#pragma once

#include <QByteArray>

// A file system of a few pages mounted on a new folder: a real disk that runs full. Only root may
// mount, so mounted() is false for anyone else, where the system refuses the mount, and for ext4
// where mkfs.ext4 or a loop device is missing.
class SmallDisk
{
public:
    enum class Kind
    {
        Tmpfs,
        // An image file beside the folder on a loop device: ext4 keeps blocks that a reservation
        // got before it ran out of space, where tmpfs gives them back itself.
        Ext4,
    };

    SmallDisk(Kind kind, const QByteArray& directory, qint64 bytes);
    // Unmounts even while a file on it is still open, and removes the folder and the image.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Writes a file of that name on it until the disk is full.
    void FillUp(const QByteArray& name) const;

private:
    bool MountExt4(qint64 bytes) const;

    QByteArray directory_;
    QByteArray image_; // the ext4 image, empty for tmpfs
    bool mounted_ = false;
};
