/*
 * Checks how the meter's 32-bit sample words are packed, and the texts made from them and read
 * back into them. The low 16 bits are a reading (level code, range, weighting, speed), which
 * SampleOfReading decodes and ComposeReading builds. ComposeSample adds a clock time in the high
 * 16 bits; SampleTime reads it back, and SampleOfStored pairs it with a date given from outside.
 * The number texts must keep a '.' decimal point under a German locale, give the shortest text
 * that reads back, and cut digits. The time and date parsers must read back the app's own texts,
 * other regions' short dates and common numeric forms, and refuse malformed ones.
 */
#include "meter/words.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include <QLocale>

#include <optional>

using namespace pelzo;

TEST(ReadingWord, DecodesFields)
{
    struct Case {
        uint32_t word;
        const char *level, *range, *weighting, *speed;
    };
    // 0x2D2A traces as follows: the low ten bits 0x12A = 298 tenths above 30.0 give 59.8, bits
    // 10–12 give range 3, bit 13 set gives C and bit 14 clear gives FAST. 0x5BFF sets all ten
    // level bits, hence the top level 132.3.
    const Case cases[] = {
        {0x2D2A, "59.8", "3", "C", "FAST"},
        {0x0000, "30.0", "0", "A", "FAST"},
        {0x5BFF, "132.3", "6", "A", "SLOW"},
        {0x1C00 | 700, "100.0", "7", "A", "FAST"},
        {0x8000 | 10, "31.0", "0", "A", "FAST"},  // bit 15 is not part of any field
    };
    for (const Case& c : cases) {
        const Sample s = SampleOfReading(c.word);
        // The level as a float that its tenths text gives back exactly, and the texts shown of it.
        EXPECT_EQ(TenthsText(TenthsOf(s.level)), QLatin1String(c.level)) << std::hex << c.word;
        // Comparing with the float parsed from the expected text ties the level to that exact
        // float, not just to one that prints the same.
        EXPECT_EQ(s.level, QString::fromLatin1(c.level).toFloat()) << std::hex << c.word;
        EXPECT_EQ(IntText(s.range), QLatin1String(c.range)) << std::hex << c.word;
        EXPECT_STREQ(WeightingText(s.weighting), c.weighting) << std::hex << c.word;
        EXPECT_STREQ(SpeedText(s.speed), c.speed) << std::hex << c.word;
        // A reading alone carries neither, so decoding only the low half must leave both unset.
        EXPECT_FALSE(s.hasTime() || s.hasDate());
    }
}

TEST(SampleWord, ComposesAndDecodesTime)
{
    // 0x7332 is 14<<11 | 25<<5 | 36/2, that is hours, minutes and half the seconds above the
    // unchanged reading.
    EXPECT_EQ(ComposeSample(0x2D2A, 14, 25, 36), 0x73322D2Au);
    // Out-of-range clock values are held; bit 15 of the reading forces an odd second.
    EXPECT_EQ(ComposeSample(0, 30, 70, 80), ComposeSample(0, 23, 59, 59));
    // 36 is even, and bit 15 of the reading adds the odd second, giving 37.
    EXPECT_EQ(SampleTime(ComposeSample(0x8000, 1, 2, 36)), QTime(1, 2, 37));

    const struct {
        uint32_t word;
        QTime time;
    } cases[] = {
        {0x73322D2A, QTime(14, 25, 36)},
        {0xFFFFFFFF, QTime(23, 59, 59)},
        {0xC0000000, QTime(23, 0, 0)},
        {0x00000000, QTime(0, 0, 0)},
    };
    // 0xFFFFFFFF holds 31 hours, 63 minutes and 63 seconds, each held to 23:59:59; 0xC0000000
    // holds hour 24, held to 23.
    for (const auto& c : cases) EXPECT_EQ(SampleTime(c.word), c.time) << std::hex << c.word;

    // Every reading bit is set, giving the top level, range 7, C and SLOW; the date comes from the
    // argument because the word has none.
    const Sample s = SampleOfStored(0xFFFFFFFF, QDate(2011, 5, 6));
    EXPECT_EQ(TenthsText(TenthsOf(s.level)), "132.3");
    EXPECT_EQ(s.range, 7);
    EXPECT_EQ(s.weighting, Weighting::C);
    EXPECT_EQ(s.speed, Speed::Slow);
    EXPECT_EQ(s.time(), QTime(23, 59, 59));
    EXPECT_EQ(s.date(), QDate(2011, 5, 6));
}

TEST(NumberTexts, TenthsIntAndCut)
{
    EXPECT_EQ(TenthsText(300), "30.0");
    EXPECT_EQ(TenthsText(1000), "100.0");
    EXPECT_EQ(TenthsText(1323), "132.3");
    EXPECT_EQ(IntText(-42), "-42");
    EXPECT_EQ(IntText(0), "0");

    const struct {
        float x;
        int n;
        const char* out;
    } cuts[] = {
        {3.7f, 2, "3.70"}, {1.999f, 2, "1.99"}, {12.5f, 2, "12.5"}, {512.f, 3, "512"},
        {1024.f, 3, "1024"}, {0.5f, 2, "0.5"}, {0.976f, 3, "0.976"},
    };
    // 1.999 becomes 1.99, so digits are cut, not rounded.
    for (const auto& c : cuts) EXPECT_EQ(CutDecimals(c.x, c.n), QLatin1String(c.out)) << c.x;
}

TEST(NumberTexts, DecimalPointIgnoresLocale)
{
    // Both Qt's default locale and the C library's LC_NUMERIC say ",".
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The test is skipped, with nothing changed yet, when the system lacks that locale.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(CutDecimals(3.7f, 2), "3.70");
    EXPECT_EQ(CutDecimals(0.03125f, 2), "0.03");
    EXPECT_EQ(ShortestNumberText(1234.5), "1234.5");
    float v = 0;
    EXPECT_TRUE(ParseLevel(" 59.8 ", v));
    EXPECT_FLOAT_EQ(v, 59.8f);
    // The comma is refused even though both locales use it.
    EXPECT_FALSE(ParseLevel("59,8x", v));
    // Qt's default goes to the C locale and LC_NUMERIC back to the saved name, so later tests
    // format with '.'.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, before.c_str());
}

TEST(NumberTexts, ShortestTextReadsBack)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {{59.8, "59.8"}, {0.1 + 0.2, "0.30000000000000004"}, {40669, "40669"}, {100000, "100000"},
                 {-0.5, "-0.5"}, {1e20, "1e+20"}, {1.5e-7, "1.5e-07"}, {0, "0"}};
    // Each text is the shortest that reads back to the same double, so 0.1 + 0.2 keeps seventeen
    // digits, while 1e20 and 1.5e-7 switch to an exponent and 100000 does not.
    for (const auto& c : cases) EXPECT_EQ(ShortestNumberText(c.x), QLatin1String(c.text)) << c.text;
}

TEST(ReadingWord, InverseHalfRoundTrips)
{
    // Every level code gives a text that codes back to it, and a word that decodes to its fields.
    for (uint32_t code = 0; code <= LevelCodeMask; ++code) {
        const QString text = TenthsText(int(code) + LevelTenthsBase);
        ASSERT_EQ(LevelCodeOfText(text), code) << text.toStdString();
        // Range, weighting and speed vary with the code, so each combination of them appears
        // across the loop.
        const uint32_t w = ComposeReading(code, int(code % 8), code & 1, code & 2);
        ASSERT_EQ(LevelCodeOf(w), code);
        ASSERT_EQ(RangeIndexOf(w), int(code % 8));
        ASSERT_EQ(CWeightingOf(w), bool(code & 1));
        ASSERT_EQ(SlowSpeedOf(w), bool(code & 2));
    }
    // 59.8 is 598 tenths, code 298, which with range 3 and C is the first decoding case's word.
    EXPECT_EQ(ComposeReading(598 - 300, 3, true, false), 0x2D2Au);
    EXPECT_EQ(ComposeReading(LevelCodeMask, 7, true, true), 0x7FFFu);
    EXPECT_EQ(ComposeSample(0x2D2A, QTime(14, 25, 36)), 0x73322D2Au);
    EXPECT_EQ(SampleTime(ComposeSample(0, QTime(23, 59, 58))), QTime(23, 59, 58));
}

TEST(ReadingWord, LevelCodeEdges)
{
    const struct {
        const char* text;
        std::optional<uint32_t> code;
    } cases[] = {
        {"30.0", 0},          {"30", 0},           {" 59.8 ", 298},        {"132.3", 1023},
        {"29.9", std::nullopt}, {"132.4", std::nullopt}, {"59.85", std::nullopt}, {"-30.0", std::nullopt},
        {"1e30", std::nullopt}, {"nan", std::nullopt},   {"", std::nullopt},      {"59,8", std::nullopt},
    };
    // Whole numbers and surrounding spaces are accepted; values outside 30.0–132.3, a second
    // decimal, a comma, nan and empty text give no code.
    for (const auto& c : cases) EXPECT_EQ(LevelCodeOfText(QLatin1String(c.text)), c.code) << c.text;
    EXPECT_EQ(LevelCodeOfLevel(59.8f), 298u);
    EXPECT_EQ(LevelCodeOfLevel(float(1e30)), std::nullopt);
}

TEST(ReadingWord, TimeAndDateTextsReadBack)
{
    for (const QTime t : {QTime(0, 0, 0), QTime(9, 5, 7), QTime(23, 59, 59)})
        EXPECT_EQ(ParseTimeText(LongTimeText(t)), t) << t.toString().toStdString();
    for (const QDate d : {QDate(2010, 1, 1), QDate(2024, 2, 29), QDate(2035, 12, 31)})
        EXPECT_EQ(ParseDateText(ShortDateText(d)), d) << d.toString().toStdString();
    EXPECT_EQ(ParseTimeText(QStringLiteral(" 1:02:03 ")), QTime(1, 2, 3));
    EXPECT_EQ(ParseTimeText(QStringLiteral("1:2:3")), QTime(1, 2, 3));
    EXPECT_EQ(ParseDateText(QStringLiteral("2011-05-06")), QDate(2011, 5, 6));
    EXPECT_FALSE(ParseTimeText(QStringLiteral("24:00:00")).isValid());
    EXPECT_FALSE(ParseTimeText(QStringLiteral("t")).isValid());
    // Texts read one after the other, as a table's rows are: the same text twice, then others.
    const struct {
        const char* text;
        QTime time;
    } rows[] = {
        {"10:58:58 PM", QTime(22, 58, 58)}, {"10:58:58 PM", QTime(22, 58, 58)}, {"10:58:59 AM", QTime(10, 58, 59)},
        {"1", QTime()},          {"1", QTime()},          {"12:30", QTime()},        {"23:59:60", QTime()},
        {"07:05:09", QTime(7, 5, 9)}, {"7:5:9 ", QTime(7, 5, 9)}, {"1:2:3:4", QTime()}, {":1:2", QTime()},
    };
    // Twelve-hour texts with AM or PM are read; too few or too many fields, an empty field or a
    // second of 60 give an invalid time.
    for (const auto& r : rows) EXPECT_EQ(ParseTimeText(QLatin1String(r.text)), r.time) << r.text;
    EXPECT_FALSE(ParseDateText(QStringLiteral("d")).isValid());
}

TEST(ReadingWord, DatesFromOtherRegionsReadBack)
{
    // The short dates that desks of other regions write into a text file (their own digits and
    // direction marks included), and the common numeric forms; 26 May so day and month differ.
    const QDate day(2011, 5, 26);
    for (const char* region : {"nl_NL", "hu_HU", "ko_KR", "fa_IR", "ar_EG", "ar_SA", "sk_SK", "hr_HR", "sr_RS", "ja_JP",
                               "sv_SE", "en_US", "en_GB", "de_DE", "zh_CN", "ru_RU", "bg_BG"}) {
        const QLocale l{QString::fromLatin1(region)};
        const QString text = l.toString(day, l.dateFormat(QLocale::ShortFormat));
        EXPECT_EQ(ParseDateText(text), day) << region << " " << text.toStdString();
    }
    // Year-first, day-first and, in "5/26/2011", month-first orders, with dots, dashes, slashes or
    // a month name, all give the same day.
    for (const char* text : {"2011-05-26", "26-5-2011", "26-05-2011", "2011. 05. 26.", "2011. 5. 26.", "11. 5. 26.",
                             "26.05.2011", "5/26/2011", "2011/5/26", " 26 May 2011 "})
        EXPECT_EQ(ParseDateText(QString::fromUtf8(text)), day) << text;
    // A month of 13, letters in a field, a missing year and a year alone are refused.
    for (const char* text : {"26-13-2011", "2011. 13. 26.", "xx-05-2011", "26/05", "2011"})
        EXPECT_FALSE(ParseDateText(QString::fromUtf8(text)).isValid()) << text;
}
