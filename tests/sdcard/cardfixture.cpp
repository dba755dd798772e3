/*
 * Builds FAT32 card images for tests and inspects them with mtools and fsck.fat. Images come from
 * shell scripts in PELZO_TEST_SCRIPTS, run into each CardImage's own temporary directory. Every
 * command goes through Sh, which runs bash -c with standard output and error merged. For
 * partitioned layouts each inspection first cuts the volume out of card.img with dd at partStart,
 * so the tools see a bare file system.
 */
#include "tests/sdcard/cardfixture.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace pelzo::test {

ShellResult Sh(const QString& command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // MTOOLS_SKIP_CHECK keeps mtools from refusing images over its own geometry checks.
    env.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    // A command still running after 60 s is killed and reported as rc −1 with the command text. A
    // crash also gives −1 instead of an exit code.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QStringLiteral("timed out: ") + command};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

static QString Quote(const QString& s) { return QLatin1Char('\'') + s + QLatin1Char('\''); }

ShellResult MakeLabelCard(const QString& dir, const char* kind)
{
    return Sh(QStringLiteral("bash %1/make_label_card.sh %2 %3")
                  .arg(QStringLiteral(PELZO_TEST_SCRIPTS), Quote(dir), QLatin1String(kind)));
}

CardImage::CardImage(Layout layout, int sectorsPerCluster) : layout_(layout)
{
    // Maps the layout to the script's argument: plain, part or part0.
    const char* name = layout == Layout::Plain ? "plain" : layout == Layout::Partitioned ? "part" : "part0";
    const ShellResult r = Sh(QStringLiteral("bash %1/make_card.sh %2 %3 %4")
                                 .arg(QStringLiteral(PELZO_TEST_SCRIPTS), Quote(dir_.path()), QLatin1String(name))
                                 .arg(sectorsPerCluster));
    // A failed script throws with its output, so no test runs on a missing image.
    if (r.rc != 0) throw std::runtime_error("make_card.sh failed: " + r.out.toStdString());
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // An unreadable path gives an empty array rather than an error.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray CardImage::source(const QString& name) const
{
    return ReadAll(dir_.filePath(QStringLiteral("src/") + name));
}

QString CardImage::volume()
{
    if (layout_ == Layout::Plain) return path();
    const QString vol = dir_.filePath(QStringLiteral("volume.img"));
    // Each call writes volume.img anew from sector 8192 of the image. dd's result is not checked.
    Sh(QStringLiteral("dd if=%1 of=%2 bs=512 skip=%3 conv=sparse status=none").arg(Quote(path()), Quote(vol)).arg(partStart()));
    return vol;
}

ShellResult CardImage::mdir() { return Sh(QStringLiteral("mdir -i %1 ::").arg(Quote(volume()))); }
ShellResult CardImage::fsck() { return Sh(QStringLiteral("fsck.fat -n %1").arg(Quote(volume()))); }
ShellResult CardImage::minfo() { return Sh(QStringLiteral("minfo -i %1 ::").arg(Quote(volume()))); }

QByteArray CardImage::mtoolsCopy(const QString& cardName)
{
    const QString out = dir_.filePath(QStringLiteral("mtools.out"));
    // The old output is removed first, so a failed mcopy reads back empty and never as an earlier
    // copy.
    QFile::remove(out);
    Sh(QStringLiteral("mcopy -n -i %1 %2 %3").arg(Quote(volume()), Quote(QStringLiteral("::") + cardName), Quote(out)));
    return ReadAll(out);
}

}  // namespace pelzo::test
