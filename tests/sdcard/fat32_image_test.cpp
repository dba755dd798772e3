// The FAT32 layer over real card images made by mkfs.fat and mtools, checked against mtools and
// fsck.fat.
#include "sdcard/cardtexts.h"
#include "sdcard/fat32.h"
#include "meter/words.h"
#include "sdcard/imagecard.h"
#include "tests/sdcard/cardfixture.h"
#include "tests/sdcard/told.h"
#include "tests/support/testseams.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelzo::test {
namespace {

// Converts a dotted name into the 11-byte form that the entry-based calls take. It dereferences
// the result of ShortNameOf directly, so callers pass only names that convert.
Name11 N(const char* dotted) { return *ShortNameOf(dotted); }

// Reads the number that follows "key=" in minfo output. A missing key gives 0xFFFFFFFF, which no
// figure these tests compare against can match.
uint32_t MinfoField(const QString& minfo, const char* key)
{
    const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral("=(\\d+)"));
    const auto m = re.match(minfo);
    return m.hasMatch() ? m.captured(1).toUInt() : 0xFFFFFFFF;
}

// Runs once per CardLayout. Each test gets a fresh CardImage built for that layout and cluster
// size, and a Told that gathers the messages the layer raised.
class ImageTest : public ::testing::TestWithParam<CardLayout> {
protected:
    ImageTest() : card(GetParam().layout, GetParam().sectorsPerCluster) {}
    // Assumes 512-byte sectors: one sector per cluster gives 512 bytes, eight give 4096.
    uint32_t clusterBytes() const { return uint32_t(GetParam().sectorsPerCluster) * 512; }

    // A copy of a card file through the layer, as the window's upload does it.
    QByteArray copy(Fat32& fs, const Name11& name, std::vector<uint64_t>* progress = nullptr)
    {
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        // The callback records every done count and checks that it never passes the size it is
        // given.
        const int r = fs.CopyCardEntry(name, out, [&](uint64_t done, uint64_t size) {
            if (progress) progress->push_back(done);
            EXPECT_LE(done, size);
        });
        // A finished copy both returns CopyEnded and leaves complete() true. Any message is handed
        // to told, so the caller can require that none arose.
        EXPECT_EQ(r, CopyEnded);
        EXPECT_TRUE(fs.complete());
        told.note(fs);
        return out.data();
    }

    CardImage card;
    Told told;
};

TEST_P(ImageTest, MountsWithTheFiguresMtoolsReports)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    const VolumeState& v = fs.volume();
    EXPECT_EQ(v.PartStart, card.partStart());
    EXPECT_EQ(v.SectorsPerCluster, uint32_t(GetParam().sectorsPerCluster));
    // The data region follows the reserved sectors and two FATs of FatSize sectors each, all
    // counted from the partition start.
    EXPECT_EQ(v.DataStart, v.PartStart + v.ReservedSectors + 2 * v.FatSize);

    const ShellResult fsck = card.fsck();
    // fsck.fat reports "used/total clusters", and the second group is the total compared with
    // ClusterCount.
    const QRegularExpression clusters(QStringLiteral("(\\d+)/(\\d+) clusters"));
    const auto m = clusters.match(fsck.out);
    ASSERT_TRUE(m.hasMatch()) << fsck.out.toStdString();
    EXPECT_EQ(v.ClusterCount, m.captured(2).toUInt());
    // TotalBytes must cover ClusterCount whole clusters but stay under one cluster more.
    EXPECT_GE(v.TotalBytes, uint64_t(v.ClusterCount) * clusterBytes());
    EXPECT_LT(v.TotalBytes, uint64_t(v.ClusterCount + 1) * clusterBytes());

    // minfo's free-cluster count, converted to bytes, must equal the free figure the mount
    // reports.
    const uint32_t free = MinfoField(card.minfo().out, "free clusters");
    EXPECT_TRUE(v.FreeCountValid);
    EXPECT_EQ(v.FreeBytes, uint64_t(free) * clusterBytes());
    told.note(fs);
    EXPECT_TRUE(told.empty());
}

TEST_P(ImageTest, ListsTheRootDirectoryAsTheWindowShowsIt)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    fs.ListRootDir();
    told.note(fs);
    // The label first, then the entries in directory order: no deleted entry, no long-name part.
    std::vector<QString> names;
    // Each entry's 11-byte name is shown as 8 padded characters, a dot, then 3 characters. This is
    // why long names appear only under their ~1 short forms.
    for (const DirEntry& e : fs.EntryTable()) names.push_back(CardText(DottedName(EntryName(e))));
    const std::vector<QString> expected{"PELZOCAR.D  ", "ONE     .BIN", "ALONGF~1.BIN", "SUBDIR  .   ", "EMPTY   .TXT",
                                        "LINES   .TXT", "ARATHE~1.TXT"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(fs.listCut());

    // The label is the root row; every other entry is a row of its own.
    const std::vector<CardRow> t = CardRows(fs.EntryTable());
    ASSERT_EQ(t.size(), expected.size());
    // The label is entry 0, so row i refers to entry i.
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].entry, int(i));
    EXPECT_EQ(t[0].texts, (std::array<QString, 4>{"...", "", "", ""}));
    // ONE.BIN's size text equals one cluster, so it depends on the layout's sectors per cluster.
    const QString oneSize = GetParam().sectorsPerCluster == 1 ? "0.5   KB" : "4   KB";
    EXPECT_EQ(t[1].texts, (std::array<QString, 4>{"ONE     .bin", oneSize, ShortDateText(QDate(2013, 6, 15)),
                                                   LongTimeText(QTime(14, 30, 20))}));
    EXPECT_EQ(t[2].texts[0], "ALONGF~1.bin");
    // Sizes are in KB of 1024 bytes with three decimals cut, not rounded: 10000 bytes is 9.765625,
    // shown as 9.765.
    EXPECT_EQ(t[2].texts[1], "9.765   KB");
    EXPECT_EQ(t[3].texts[0], "SUBDIR  .");
    EXPECT_EQ(t[4].texts[1], "0   KB");
    EXPECT_EQ(t[5].texts[1], "0.015   KB");
    EXPECT_TRUE(told.empty());
}

TEST_P(ImageTest, CopiesFilesByteForByte)
{
    FileCard dev(card.path(), /*readOnly=*/true);
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    std::vector<uint64_t> progress;
    // Progress starts at 0, and its last report equals one cluster, the size of ONE.BIN.
    EXPECT_EQ(copy(fs, N("ONE.BIN"), &progress), card.source("one.bin"));
    EXPECT_EQ(progress.front(), 0u);
    EXPECT_EQ(progress.back(), uint64_t(clusterBytes()));
    EXPECT_EQ(copy(fs, N("ALONGF~1.BIN")), card.source("several.bin"));
    EXPECT_EQ(copy(fs, N("LINES.TXT")), card.source("lines.txt"));  // CR, LF and all
    EXPECT_EQ(copy(fs, N("EMPTY.TXT")), QByteArray());

    // The dotted form of the window's upload, blanks inside, any case.
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The text form finds the file despite the blanks before the dot and the lowercase letters.
    EXPECT_EQ(fs.CopyCardFile("lines   .txt", out), CopyEnded);
    told.note(fs);
    EXPECT_EQ(out.data(), card.source("lines.txt"));
    EXPECT_TRUE(told.empty());
}

TEST_P(ImageTest, CopyAppendsAtTheOutputPosition)
{
    FileCard dev(card.path(), true);
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The bytes already in the buffer must stay in front, so the copy neither rewinds nor
    // truncates the output.
    out.write("head");
    EXPECT_EQ(fs.CopyCardFile("LINES.TXT", out), CopyEnded);
    EXPECT_EQ(out.data(), "head" + card.source("lines.txt"));
}

TEST_P(ImageTest, MissingAndInvalidNamesTellTheUser)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // A missing name still returns CopyEnded. The failure shows only through complete() and the
    // message.
    EXPECT_EQ(fs.CopyCardFile("NOPE.TXT", out), CopyEnded);
    told.note(fs);
    EXPECT_FALSE(fs.complete());
    EXPECT_EQ(fs.CopyCardFile("GONE.TXT", out), CopyEnded);  // deleted entries are not found
    told.note(fs);
    // A nine-character base name and a name without a dot are refused before any lookup.
    EXPECT_EQ(fs.CopyCardFile("abcdefghi.txt", out), CopyInvalidName);
    told.note(fs);
    EXPECT_EQ(fs.CopyCardFile("NODOT", out), CopyInvalidName);
    told.note(fs);
    EXPECT_EQ(told.texts, (QStringList{MsgFileNotExist, MsgFileNotExist, MsgInvalidFileName, MsgInvalidFileName}));
    // None of the four names wrote anything to the output.
    EXPECT_EQ(out.size(), 0);
}

TEST_P(ImageTest, DeletionLeavesACardThatMtoolsAndFsckAccept)
{
    // Clusters of the 10000-byte file, rounded up: 20 with 512-byte clusters, 3 with 4096-byte
    // clusters.
    const uint32_t clusters = (10000 + clusterBytes() - 1) / clusterBytes();
    uint32_t freeBefore = 0, nextBefore = 0, first = 0;
    {
        FileCard dev(card.path());
        Fat32 fs(dev);
        ASSERT_EQ(fs.MountVolume(), MountOk);
        freeBefore = fs.GetFsInfo(FsInfoField::FreeCount);
        nextBefore = fs.GetFsInfo(FsInfoField::NextFree);
        fs.ListRootDir();
        told.note(fs);
        // Entry 2 is ALONGF~1.BIN in the listing order checked above. Its first cluster is used to
        // check the freed chain and the next-free hint.
        first = EntryFirstCluster(fs.EntryTable()[2]);
        EXPECT_TRUE(fs.DeleteCardFile(N("ALONGF~1.BIN")));
        told.note(fs);
        // Its long name runs over a sector end (a cluster end with one sector per cluster).
        EXPECT_TRUE(fs.DeleteCardFile(N("ARATHE~1.TXT")));
        told.note(fs);
        EXPECT_TRUE(told.empty());
        EXPECT_FALSE(fs.transferFailed());
        // The free count rises by the big file's clusters plus one further cluster released by the
        // second deletion.
        EXPECT_EQ(fs.GetFsInfo(FsInfoField::FreeCount), freeBefore + clusters + 1);
        // The next-free hint moves down to the freed file's first cluster only if that cluster
        // lies below the old hint.
        EXPECT_EQ(fs.GetFsInfo(FsInfoField::NextFree), std::min(first, nextBefore));
        // The chain is checked as consecutive clusters from its first, and each must now read 0 in
        // the FAT.
        for (uint32_t c = first; c < first + clusters; ++c) EXPECT_EQ(fs.GetFatEntry(c), 0u) << c;

        // The rest of the card is untouched and the volume's own figures follow the new count.
        EXPECT_EQ(copy(fs, N("ONE.BIN")), card.source("one.bin"));
        // Remounting rereads the volume figures, so FreeBytes must follow the free count just
        // written.
        ASSERT_EQ(fs.MountVolume(), MountOk);
        EXPECT_EQ(fs.volume().FreeBytes, uint64_t(freeBefore + clusters + 1) * clusterBytes());
    }
    // The Fat32 and file objects are gone by now, so mtools reads the image as the layer left it.
    const ShellResult mdir = card.mdir();
    EXPECT_EQ(mdir.rc, 0) << mdir.out.toStdString();
    EXPECT_FALSE(mdir.out.contains("ALONGF~1")) << mdir.out.toStdString();
    EXPECT_FALSE(mdir.out.contains("A long file name")) << mdir.out.toStdString();
    EXPECT_FALSE(mdir.out.contains("ARATHE")) << mdir.out.toStdString();
    EXPECT_TRUE(mdir.out.contains("LINES")) << mdir.out.toStdString();
    EXPECT_EQ(card.mtoolsCopy("LINES.TXT"), card.source("lines.txt"));
    EXPECT_EQ(MinfoField(card.minfo().out, "free clusters"), freeBefore + clusters + 1);

    // Only the first FAT is written: that the copies differ is the one report allowed.
    const ShellResult fsck = card.fsck();
    QStringList unexpected;
    // Skips fsck's banner, its file summary and the FAT-mismatch lines. Every other line counts as
    // an unexpected report.
    for (const QString& line : fsck.out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("fsck.fat ") || line.contains(" files, ") || line.contains("FATs differ") ||
            line.contains("Leaving filesystem unchanged") || line.trimmed().startsWith("Using first FAT"))
            continue;
        unexpected << line;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << fsck.out.toStdString();
}

TEST_P(ImageTest, DeletingTheEmptyFileAndTheLabelWritesNoFatEntry)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    const uint32_t freeBefore = fs.GetFsInfo(FsInfoField::FreeCount);
    // Keeps a byte snapshot of the whole image for the comparison below.
    const QByteArray before = ReadAll(card.path());
    // Neither the empty file nor the label owns clusters, so the free count stays put and each
    // deletion changes only its entry's first byte.
    fs.DeleteCardFile(N("EMPTY.TXT"));
    told.note(fs);
    fs.DeleteCardFile(N("PELZOCAR.D"));
    told.note(fs);
    EXPECT_EQ(fs.GetFsInfo(FsInfoField::FreeCount), freeBefore);
    // Only directory bytes changed: two first bytes.
    const QByteArray after = ReadAll(card.path());
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    for (qsizetype i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(told.empty());
}

TEST_P(ImageTest, ADirectoryIsNotDeleted)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    const QByteArray before = ReadAll(card.path());
    // The directory is named in the padded form, with blanks before the dot.
    fs.DeleteCardFile(N("SUBDIR  ."));
    told.note(fs);
    EXPECT_EQ(told.texts, QStringList{MsgCannotDeleteDir});
    // The refusal leaves the image byte for byte as it was.
    EXPECT_EQ(ReadAll(card.path()), before);
}

TEST_P(ImageTest, DeletingTwiceTellsTheFileIsGone)
{
    FileCard dev(card.path());
    Fat32 fs(dev);
    ASSERT_EQ(fs.MountVolume(), MountOk);
    fs.DeleteCardFile(N("ONE.BIN"));
    told.note(fs);
    // The snapshot is taken after the first deletion, so the second deletion must change nothing
    // and report only that the file does not exist.
    const QByteArray before = ReadAll(card.path());
    fs.DeleteCardFile(N("ONE.BIN"));
    told.note(fs);
    EXPECT_EQ(told.texts, QStringList{MsgFileNotExist});
    EXPECT_EQ(ReadAll(card.path()), before);
}

// Cards of other makers: without a label, or with the label set later behind the files.
TEST(LabelPlacement, TheRootRowIsTheLeadingLabelOrARowOfItsOwn)
{
    // Each case gives a card kind for MakeLabelCard, whether its label should be the root row, the
    // names expected after the root row, and the source files they must copy to.
    struct Case {
        const char* kind;
        bool labelIsRoot;
        QStringList names;  // the rows after the root row
        QStringList sources;
    } cases[] = {
        {"labelled", true, {"A       .txt", "B       .txt"}, {"a.txt", "b.txt"}},
        {"unlabelled", false, {"A       .txt", "B       .txt"}, {"a.txt", "b.txt"}},
        {"label-later", false, {"A       .txt", "B       .txt"}, {"a.txt", "b.txt"}},
        {"label-mixed", false, {"B       .txt", "ALONGN~1.bin"}, {"b.txt", "long.bin"}},
        {"label-reused", true, {"B       .txt"}, {"b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir dir;
        const ShellResult made = MakeLabelCard(dir.path(), c.kind);
        ASSERT_EQ(made.rc, 0) << made.out.toStdString();
        FileCard dev(dir.filePath("card.img"), /*readOnly=*/true);
        Told told;
        Fat32 fs(dev);
        ASSERT_EQ(fs.MountVolume(), MountOk);
        fs.ListRootDir();
        told.note(fs);
        const std::vector<CardRow> rows = CardRows(fs.EntryTable());
        ASSERT_EQ(rows.size(), size_t(c.names.size()) + 1);
        EXPECT_EQ(rows[0].texts, (std::array<QString, 4>{"...", "", "", ""}));
        // Without a leading label, the root row still shows "..." but points at no entry.
        EXPECT_EQ(rows[0].entry, c.labelIsRoot ? 0 : NoEntry);
        if (c.labelIsRoot) EXPECT_TRUE(EntryIsVolumeLabel(fs.EntryTable()[0]));
        for (qsizetype i = 0; i < c.names.size(); ++i) {
            const CardRow& row = rows[size_t(i) + 1];
            EXPECT_EQ(row.texts[0], c.names[i]);
            EXPECT_FALSE(row.texts[1].isEmpty());
            // Every listed file copies whole under its own entry's name.
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            // Copies by the listed entry's own name rather than its shown text, so every row
            // reached from the table must copy whole.
            EXPECT_EQ(fs.CopyCardEntry(EntryName(fs.EntryTable()[size_t(row.entry)]), out), CopyEnded);
            told.note(fs);
            EXPECT_TRUE(fs.complete());
            EXPECT_EQ(out.data(), ReadAll(dir.filePath("src/" + c.sources[i]))) << c.names[i].toStdString();
        }
        // Joins any gathered messages with '|' so a failure shows them all.
        EXPECT_TRUE(told.empty()) << told.texts.join('|').toStdString();
    }
}

// The test name suffix comes from each layout's name field, giving one run of every ImageTest per
// layout.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageTest,
                         ::testing::Values(CardLayout{Layout::Plain, 1, "Plain"},
                                           CardLayout{Layout::Partitioned, 8, "Partitioned"},
                                           CardLayout{Layout::PartitionedHiddenZero, 1, "PartitionedHiddenZero"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelzo::test
