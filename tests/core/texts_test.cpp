#include "core/texts.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

using namespace pelzo;

// Times written from their numbers must be the locale's own texts, second by second of a day,
// for the desks' formats and for quoted texts; formats with other fields and locales with
// digits of their own are left to the locale.
TEST(Texts, PlainTimeFormatWritesWhatTheLocaleWrites)
{
    struct Case {
        const char* locale;
        const char* format;
        bool plain;
    };
    const Case cases[] = {
        {"C", "HH:mm:ss", true},
        {"de_DE", "HH:mm:ss", true},
        {"fi_FI", "H.mm.ss", true},
        {"zh_CN", "HH:mm:ss", true},
        {"en_US", "h:m:s", true},
        {"en_US", "hhh:mmm:sss", true},
        {"fr_CA", "HH' h 'mm' min 'ss' s'", true},
        {"en_US", "HH'h''' mm ''ss''", true},
        {"en_US", "h:mm:ss AP", false},
        {"en_US", "HH:mm:ss.zzz", false},
        {"en_US", "HH:mm:ss t", false},
        {"ar_EG", "HH:mm:ss", false},
    };
    for (const Case& c : cases) {
        const QLocale locale{QString::fromLatin1(c.locale)};
        const QString format = QString::fromLatin1(c.format);
        const std::optional<PlainTimeFormat> plain = PlainTimeFormat::Of(format, locale);
        ASSERT_EQ(plain.has_value(), c.plain) << c.locale << " " << c.format;
        if (!plain) continue;
        for (int s = 0; s < 86400; ++s) {
            const QTime t = QTime::fromMSecsSinceStartOfDay(s * 1000);
            ASSERT_EQ(plain->text(t), locale.toString(t, format)) << c.locale << " " << c.format << " at " << s;
        }
    }
}

// The one rule for a level a person gives (a limit, a threshold, a meter reading) and the one
// for a calibrator's reference level.
TEST(Texts, GivenLevelsAndCalibratorLevels)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double db;
        bool level, calibrator;
    } cases[] = {
        {55, true, false},       {0, true, false},         {-0.0, true, false},     {-100, true, false},
        {300, true, false},      {-100.01, false, false},  {300.01, false, false},  {1e308, false, false},
        {-1e308, false, false},  {inf, false, false},      {-inf, false, false},    {nan, false, false},
        {1e-320, false, false},  {-1e-320, false, false},  {1e-300, true, false},   {69.99, true, false},
        {70, true, true},        {94, true, true},         {114, true, true},       {140, true, true},
        {140.01, true, false},   {-94, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsGivenLevel(c.db), c.level) << c.db;
        EXPECT_EQ(IsCalibratorLevel(c.db), c.calibrator) << c.db;
    }
}
