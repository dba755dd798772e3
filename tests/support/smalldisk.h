// A small filesystem of its own (tmpfs) for tests of what happens when a disk fills up. Mounting
// needs root, as in CI; elsewhere `mounted()` is false and the test skips.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace pelzo::test {

class SmallDisk {
public:
    explicit SmallDisk(int kib = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }
    // Takes every free byte with a file of its own; frees them again.
    void fill();
    void free();

private:
    QTemporaryDir dir_;
    QString path_;
    bool mounted_ = false;
};

}  // namespace pelzo::test
