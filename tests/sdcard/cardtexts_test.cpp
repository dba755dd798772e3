// Texts of the SD card window and the file names made from card names.
#include "sdcard/cardcheck.h"
#include "sdcard/cardtexts.h"
#include "sdcard/fat32.h"
#include "tests/sdcard/cardfixture.h"
#include "tests/support/testseams.h"

#include <gtest/gtest.h>

namespace pelzo::test {
namespace {

// Builds a 32-byte entry from the 11 name bytes and attribute 0x20. The time goes at bytes 14–15,
// the date at 16–17 and the size at 28–31, all little-endian. name11 must hold 11 bytes.
DirEntry Entry(const char name11[12], uint32_t size = 0, uint16_t date = 0, uint16_t time = 0)
{
    DirEntry e{};
    std::copy_n(name11, 11, e.begin());
    e[11] = 0x20;
    e[14] = uint8_t(time);
    e[15] = uint8_t(time >> 8);
    e[16] = uint8_t(date);
    e[17] = uint8_t(date >> 8);
    for (int i = 0; i < 4; ++i) e[size_t(28 + i)] = uint8_t(size >> (8 * i));
    return e;
}

// Copies the first 11 bytes, so the view must hold at least 11.
Name11 Raw(QByteArrayView b)
{
    Name11 n;
    std::copy_n(b.begin(), 11, n.begin());
    return n;
}

TEST(CardTexts, SizeColumnCutsKilobytes)
{
    // Sizes show as size/1024 KB with extra decimals dropped rather than rounded: 1000 bytes are
    // 0.9765625 KB and show as 0.976. Whole values show no decimals.
    const std::pair<uint32_t, const char*> cases[] = {
        {1000, "0.976   KB"}, {1024, "1   KB"}, {0, "0   KB"}, {1536, "1.5   KB"}, {10000, "9.765   KB"},
        {4294967295u, "4194304   KB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(EntrySizeText(Entry("A       TXT", size)), text) << size;
}

TEST(CardTexts, DateAndTimeFieldsAreHeldToValidValues)
{
    // FAT packs the date as years since 1980 in bits 15–9, month in 8–5 and day in 4–0. The time
    // is hours in 15–11, minutes in 10–5 and two-second units in 4–0. So 0x42CF gives 1980 + 33 =
    // 2013, June 15, and 0x73CA gives 14:30 and 10 × 2 = 20 s.
    struct Case {
        uint16_t date, time;
        QDate d;
        QTime t;
    } cases[] = {
        {0x42CF, 0x73CA, {2013, 6, 15}, {14, 30, 20}},
        {0, 0, {1980, 1, 1}, {0, 0, 0}},
        {0x001E, 0x001E, {1980, 1, 30}, {0, 0, 59}},   // seconds field 30: 60 s, held to 59
        {0x005D, 0x001F, {1980, 2, 29}, {0, 0, 59}},   // 29 Feb 1980 exists
        {0x025E, 0xFFFF, {1981, 2, 28}, {23, 59, 59}}, // 30 Feb held to the month's last day
        {0xFFFF, 0, {2107, 12, 31}, {0, 0, 0}},        // month 15 held to 12
    };
    for (const Case& c : cases) {
        const DirEntry e = Entry("A       TXT", 0, c.date, c.time);
        EXPECT_EQ(EntryDate(e), c.d) << std::hex << c.date;
        EXPECT_EQ(EntryTime(e), c.t) << std::hex << c.time;
    }
}

TEST(CardTexts, NameColumnKeepsInnerBlanksAndShowsControlsHarmlessly)
{
    // The 8 name bytes keep their blanks and the extension is lowercased after a dot. A blank
    // extension leaves just the dot.
    EXPECT_EQ(EntryNameText(Entry("AB      TXT")), "AB      .txt");
    EXPECT_EQ(EntryNameText(Entry("REC00001PZO")), "REC00001.pzo");
    EXPECT_EQ(EntryNameText(Entry("README     ")), "README  .");
    EXPECT_EQ(EntryNameText(Entry("\x1b[2JAB  TXT")), "[2JAB  .txt");  // leading control trimmed
    EXPECT_EQ(EntryNameText(Entry("A\x1b[2J   TXT")), "A?[2J   .txt");  // inside: shown as "?"
    // A NUL inside the name shows as ?, and a byte code page 936 cannot map must not break the
    // rest of the name.
    DirEntry nul = Entry("A       TXT");
    nul[1] = 0;
    nul[3] = 0xFF;  // no character in code page 936
    const QString shown = EntryNameText(nul);
    EXPECT_TRUE(shown.startsWith("A?")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".txt"));
    // Code page 936 bytes read as their characters.
    EXPECT_EQ(EntryNameText(Entry("\xb2\xe2\xca\xd4    TXT")), QString::fromUtf8("测试    .txt"));
}

// CardRows starts with a ... row unless the table is empty. That row stands for entry 0 only when
// entry 0 is a volume label. Any other label, archived or not, gets no row, while files and
// directories each get one.
TEST(CardTexts, RootRowStandsForALeadingLabelAndLabelsAreNeverFiles)
{
    DirEntry label = Entry("VOLUME  LBL");
    label[11] = AttrVolumeId;
    DirEntry archivedLabel = Entry("VOLUME     ");
    archivedLabel[11] = AttrVolumeId | 0x20;
    DirEntry dir = Entry("SUBDIR     ");
    dir[11] = AttrDirectory;
    const DirEntry a = Entry("A       TXT", 1000), b = Entry("B       TXT", 1536);
    // The entries each row stands for; the root row comes first.
    struct Case {
        const char* what;
        std::vector<DirEntry> table;
        std::vector<int> entries;
    } cases[] = {
        {"label first", {label, a, b}, {0, 1, 2}},
        {"no label", {a, b}, {NoEntry, 0, 1}},
        {"label after the files", {a, b, label}, {NoEntry, 0, 1}},
        {"label between files", {a, label, b}, {NoEntry, 0, 2}},
        {"a second label", {label, a, archivedLabel, b}, {0, 1, 3}},
        {"directory first", {dir, a}, {NoEntry, 0, 1}},
        {"label alone", {label}, {0}},
        {"one file", {a}, {NoEntry, 0}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<CardRow> rows = CardRows(c.table);
        std::vector<int> entries;
        for (const CardRow& r : rows) entries.push_back(r.entry);
        EXPECT_EQ(entries, c.entries) << c.what;
        if (rows.empty()) continue;
        // Row 0 shows only the dots, and each later row shows EntryRow of its entry.
        EXPECT_EQ(rows[0].texts, (std::array<QString, 4>{"...", "", "", ""})) << c.what;
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].texts, EntryRow(c.table[size_t(rows[i].entry)])) << c.what << " row " << i;
    }
    EXPECT_EQ(EntryRow(a)[0], "A       .txt");
    EXPECT_EQ(EntryRow(a)[1], "0.976   KB");
}

// ShortName returns false on success and rewrites the name into 11 uppercase bytes, with the base
// padded to 8 and the extension to 3. An extension over 3 is cut (txtx to TXT). A base over 8 or a
// name without a dot fails and leaves the name unchanged.
TEST(CardTexts, ShortNameMakesTheDirectoryForm)
{
    const std::pair<const char*, const char*> valid[] = {
        {"ab.txt", "AB      TXT"}, {"ab.t", "AB      T  "},   {".txt", "        TXT"},
        {"abcdefgh.txtx", "ABCDEFGHTXT"}, {"REC00001.PZO", "REC00001PZO"}, {"ab      .TXT", "AB      TXT"},
        {"x.", "X          "}};
    for (const auto& [in, out] : valid) {
        QByteArray name(in);
        EXPECT_FALSE(ShortName(name)) << in;
        EXPECT_EQ(name, QByteArray(out)) << in;
    }
    for (const char* in : {"abcdefghi.txt", "noextension", "", "abcdefghijkl.txt"}) {
        QByteArray name(in);
        EXPECT_TRUE(ShortName(name)) << in;
        EXPECT_EQ(name, QByteArray(in)) << in;
    }
}

// Every way a card step can end has its one message, exactly as the user reads it.
TEST(CardTexts, EachCardFailureHasItsMessage)
{
    const QString target = QStringLiteral("/home/u/REC.pzo");
    // Each message shares PlainMessage's caption, buttons and icon, and only the text differs. The
    // target-write message names the target path.
    const std::pair<CardStatus, QString> cases[] = {
        {{CardFailure::NoCard, {}}, QString::fromUtf8("未能检测到SD卡！")},
        {{CardFailure::InvalidName, {}}, QStringLiteral("Invalid fileName..")},
        {{CardFailure::FileNotFound, {}}, QStringLiteral("File does not exist!")},
        {{CardFailure::BrokenChain, {}}, QStringLiteral("Error in getting cluster")},
        {{CardFailure::IsDirectory, {}}, QStringLiteral("Cannot delete a directory!")},
        {{CardFailure::TargetNotWritable, target}, QString::fromUtf8(" 不能写入文件 ") + target},
    };
    for (const auto& [status, text] : cases) {
        SCOPED_TRACE(int(status.failure));
        const std::optional<Message> m = CardMessage(status);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->text, text);
        const Message plain = PlainMessage(text);
        EXPECT_EQ(m->caption, plain.caption);
        EXPECT_EQ(m->buttons, plain.buttons);
        EXPECT_EQ(m->icon, plain.icon);
    }
    // A default status carries no failure and gives no message.
    EXPECT_FALSE(CardMessage({}).has_value());
    EXPECT_EQ(CardCheckStatus(CardCheck::Absent), (CardStatus{CardFailure::NoCard, {}}));
    EXPECT_TRUE(CardCheckStatus(CardCheck::Present).ok());
    EXPECT_TRUE(CardCheckStatus(CardCheck::Failed).ok());  // the link tells a failed request
}

TEST(CardTexts, FileNamesFromCardNamesStayInTheirFolder)
{
    // True keeps the blanks inside each part and false drops them. Slashes, NUL and control bytes
    // become _, so A/B     TXT without blanks gives A_B.TXT, and an all-blank name becomes _.
    // Whatever the bytes, the loop checks that no result holds a slash or is . or ...
    const std::tuple<QByteArray, bool, QString> cases[] = {
        {"REC00001PZO", true, "REC00001.PZO"},
        {"AB      TXT", true, "AB      .TXT"},
        {"AB      TXT", false, "AB.TXT"},
        {"README     ", false, "README"},
        {"../../ETCPW", true, ".._.._ET.CPW"},
        {"A/B     TXT", false, "A_B.TXT"},
        {QByteArray("A\0B\x01    T\nT", 11), false, "A_B_.T_T"},
        {"..      ...", false, "______"},
        {"..         ", false, "__"},
        {".         .", false, "..  ."},
        {"           ", false, "_"},
    };
    for (const auto& [raw, blanks, expected] : cases) {
        const QString name = CardFileName(Raw(raw), blanks);
        EXPECT_EQ(name, expected) << raw.toStdString();
        EXPECT_FALSE(name.contains('/'));
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
    // The extension alone, with / and NUL turned into _. DottedName keeps the blanks and adds the
    // dot.
    EXPECT_EQ(CardExtension(Raw("AB      /\0X")), QString::fromLatin1("__X"));
    EXPECT_EQ(DottedName(Raw("AB      TXT")), "AB      .TXT");
}

TEST(CardTexts, SpaceFiguresAndPieShares)
{
    VolumeState v;
    // 10485760 bytes are 10 MB and 1572864 free are 1.5 MB. That leaves 8912896 used (8.5 MB) and
    // a free share of 15 %.
    v.TotalBytes = 10485760;
    v.FreeBytes = 1572864;
    SpaceFigures f = MakeSpaceFigures(v);
    EXPECT_EQ(f.freeBytesText, "1572864");
    EXPECT_EQ(f.freeMbText, "1.5");
    EXPECT_EQ(f.usedBytesText, "8912896");
    EXPECT_EQ(f.usedMbText, "8.5");
    EXPECT_EQ(f.totalMbText, "10");
    EXPECT_EQ(f.freeShare, 15);

    // 32000000000 does not fit in 32 bits, and the share must still come out as 30.
    v.TotalBytes = 32000000000ull;  // a 32 GB card, 30 % free
    v.FreeBytes = v.TotalBytes * 3 / 10;
    EXPECT_EQ(MakeSpaceFigures(v).freeShare, 30);

    EXPECT_EQ(MakeSpaceFigures(VolumeState{}).freeShare, 0);  // nothing mounted: no division
    // 1048575 bytes are 0.99999 MB, cut to two decimals as 0.99.
    EXPECT_EQ(MbText(1048575), "0.99");
}

}  // namespace
}  // namespace pelzo::test
