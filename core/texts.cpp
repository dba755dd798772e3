#include "core/texts.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace pelzo {

QString IntText(long long n) { return QString::number(n); }

QString TenthsText(int n)
{
    QString t = IntText(n);
    if (t.isEmpty()) return t;
    t.insert(t.size() - 1, QLatin1Char('.'));
    return t;
}

QString CutDecimals(float x, int n)
{
    // Qt's own formatting: "." whatever LC_NUMERIC says (the C library's would write ",").
    const QString t = QString::number(double(x), 'g', 15);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0) return t;
    return t.left(dot + 1 + std::max(n, 0));
}

QString ShortestNumberText(double x)
{
    char buf[64];
    // Whole numbers as integers: 100000, not 1e+05.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
        return QString::fromLatin1(buf, r.ptr - buf);
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return QString::fromLatin1(buf, r.ptr - buf);
}

namespace {

QString LongTimeFormat()
{
    // Qt's long format carries a zone field ("t"); the desk's long time format has none.
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    f.remove(zone);
    return f.trimmed();
}

const QString& CachedLongTimeFormat()
{
    static const QString f = LongTimeFormat();
    return f;
}

// The desk's locale as the formats above were read from it; asking the system for it again costs
// more than the formatting of a time.
const QLocale& CachedSystemLocale()
{
    static const QLocale sys = QLocale::system();
    return sys;
}

const QString& CachedShortDateFormat()
{
    static const QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    return f;
}

}  // namespace

std::optional<PlainTimeFormat> PlainTimeFormat::Of(const QString& format, const QLocale& locale)
{
    if (locale.zeroDigit() != QLatin1String("0")) return std::nullopt;
    PlainTimeFormat f;
    auto literal = [&](QChar c) {
        if (f.pieces_.empty() || f.pieces_.back().field) f.pieces_.push_back({});
        f.pieces_.back().literal += c;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // A quoted text as it stands; two quotes in a row are one quote.
            if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) {
                literal(c);
                i += 2;
                continue;
            }
            for (++i; i < format.size(); ++i) {
                if (format[i] != QLatin1Char('\'')) {
                    literal(format[i]);
                } else if (i + 1 < format.size() && format[i + 1] == QLatin1Char('\'')) {
                    literal(format[i++]);
                } else {
                    break;
                }
            }
            ++i;
            continue;
        }
        const char field = c.unicode() < 128 ? char(c.unicode()) : 0;
        if (field == 'h' || field == 'H' || field == 'm' || field == 's') {
            // Up to two letters make one field: "hhh" is "hh" then "h".
            const int width = i + 1 < format.size() && format[i + 1] == c ? 2 : 1;
            f.pieces_.push_back({field == 'H' ? 'h' : field, width, {}});
            i += width;
            continue;
        }
        // Any other letter is a field this shortcut does not write (AM/PM, zone, milliseconds).
        if (c.isLetter()) return std::nullopt;
        literal(c);
        ++i;
    }
    return f;
}

QString PlainTimeFormat::text(QTime t) const
{
    QString out;
    out.reserve(16);
    for (const Piece& p : pieces_) {
        if (!p.field) {
            out += p.literal;
            continue;
        }
        const int v = p.field == 'h' ? t.hour() : p.field == 'm' ? t.minute() : t.second();
        if (p.width == 2 || v >= 10) out += QLatin1Char(char('0' + v / 10));
        out += QLatin1Char(char('0' + v % 10));
    }
    return out;
}

namespace {

// The long time texts without the locale's formatter where the format allows.
const std::optional<PlainTimeFormat>& CachedPlainLongTime()
{
    static const std::optional<PlainTimeFormat> f = PlainTimeFormat::Of(CachedLongTimeFormat(), CachedSystemLocale());
    return f;
}

}  // namespace

// Formatting through the locale costs microseconds, and a week of rows asks for the same 86,400
// times of day and a handful of dates again and again: each thread keeps what it made (the
// formats never change while the program runs).
QString LongTimeText(QTime t)
{
    if (!t.isValid() || t.msec() != 0) return CachedSystemLocale().toString(t, CachedLongTimeFormat());
    thread_local std::vector<QString> made;
    if (made.empty()) made.resize(86400);
    QString& text = made[size_t(t.msecsSinceStartOfDay() / 1000)];
    if (text.isNull()) {
        const std::optional<PlainTimeFormat>& plain = CachedPlainLongTime();
        text = plain ? plain->text(t) : CachedSystemLocale().toString(t, CachedLongTimeFormat());
    }
    return text;
}

QString ShortDateText(QDate d)
{
    thread_local QDate lastDate;
    thread_local QString lastText;
    if (d.isValid() && d == lastDate) return lastText;
    QString text = QLocale::system().toString(d, CachedShortDateFormat());
    if (d.isValid()) {
        lastDate = d;
        lastText = text;
    }
    return text;
}

bool ParseLevel(const QString& raw, float& out)
{
    qsizetype from = 0, to = raw.size();
    while (from < to && raw[from].unicode() <= 0x20) ++from;
    while (to > from && raw[to - 1].unicode() <= 0x20) --to;
    const QString text = raw.mid(from, to - from);
    const QByteArray b = text.toLatin1();
    if (b.isEmpty() || b.size() != text.size()) return false;
    // [sign] digits [. digits] [e [sign] digits], with a digit somewhere in the mantissa.
    qsizetype i = 0;
    const qsizetype n = b.size();
    if (b[i] == '+' || b[i] == '-') ++i;
    int digits = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9') ++i, ++digits;
    if (i < n && b[i] == '.') {
        ++i;
        while (i < n && b[i] >= '0' && b[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < n && (b[i] == '+' || b[i] == '-')) ++i;
        int exp = 0;
        while (i < n && b[i] >= '0' && b[i] <= '9') ++i, ++exp;
        if (exp == 0) return false;
    }
    if (i != n) return false;
    // from_chars takes no '+'.
    const char* first = b.constData() + (b[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(first, b.constData() + n, v);
    if (r.ec != std::errc() || r.ptr != b.constData() + n) return false;
    const float f = float(v);
    if (!IsLevel(f)) return false;
    out = f;
    return true;
}

namespace {

// A year written with two digits reads as 19yy; the meter's dates are this century's.
QDate CenturyFixed(QDate d, const QString& format)
{
    if (d.isValid() && !format.contains(QLatin1String("yyyy")) && d.year() < 2000) return d.addYears(100);
    return d;
}

}  // namespace

namespace {

// The time of "H:M:S" written with one or two ASCII digits a field, which every desk reads the
// same way: the time, or an invalid one when a field is out of range. Nothing for any other text.
std::optional<QTime> PlainClockTime(QStringView t)
{
    int fields[3] = {0, 0, 0};
    int field = 0;
    int digits = 0;
    for (const QChar ch : t) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits < 2) {
            fields[field] = fields[field] * 10 + (ch.unicode() - u'0');
            ++digits;
        } else if (ch == QLatin1Char(':') && digits > 0 && field < 2) {
            ++field;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2 || digits == 0) return std::nullopt;
    return QTime(fields[0], fields[1], fields[2]);  // invalid past 23:59:59
}

// How many runs of digits (of any script) the text holds.
int DigitRuns(QStringView t)
{
    int runs = 0;
    bool inRun = false;
    for (const QChar ch : t) {
        const bool digit = ch.isDigit();
        if (digit && !inRun) ++runs;
        inRun = digit;
    }
    return runs;
}

}  // namespace

QTime ParseTimeText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QTime();
    // The quick answers first, so that a table of a million rows reads in moments: "H:M:S" needs no
    // desk's format, and every time a desk writes holds hours, minutes and seconds, so a text of
    // fewer than three numbers is no time.
    if (const auto plain = PlainClockTime(t)) return *plain;
    if (DigitRuns(t) < 3) return QTime();
    // The formats of the desk are slow to try; a table repeats its texts.
    thread_local QHash<QString, QTime> seen;
    if (const auto it = seen.constFind(t); it != seen.constEnd()) return *it;
    if (seen.size() >= 4096) seen.clear();
    const QLocale sys = QLocale::system();
    const QString formats[] = {CachedLongTimeFormat(), QStringLiteral("H:mm:ss"), QStringLiteral("H:m:s"),
                               QStringLiteral("h:mm:ss AP")};
    QTime found;
    for (const QString& f : formats) {
        found = sys.toTime(t, f);
        if (!found.isValid()) found = QLocale::c().toTime(t, f);
        if (found.isValid()) break;
    }
    seen.insert(t, found);
    return found;
}

namespace {

// Digits of any script as ASCII digits, and the marks that only steer the writing direction left
// out: an Arabic desk writes 26 May 2011 as "٢٦‏/٥‏/٢٠١١", a Persian one as "۲۰۱۱/۵/۲۶".
QString PlainDigits(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) continue;
        const int digit = ch.category() == QChar::Number_DecimalDigit ? ch.digitValue() : -1;
        out += digit >= 0 ? QChar(char16_t(u'0' + digit)) : ch;
    }
    return out;
}

// The date forms a text file may hold, tried in this order: the desk's own, the common numeric
// ones, then the short formats of the regions text files commonly come from (the first that
// reads the text wins, so for 5/6/2011 the desk's own order of day and month decides).
const std::vector<QString>& DateFormats()
{
    static const std::vector<QString> formats = [] {
        std::vector<QString> f;
        const auto add = [&](const QString& format) {
            const QString plain = PlainDigits(format);
            if (!plain.isEmpty() && std::find(f.begin(), f.end(), plain) == f.end()) f.push_back(plain);
        };
        add(CachedShortDateFormat());
        add(QLocale::c().dateFormat(QLocale::ShortFormat));
        for (const char* format : {"yyyy-MM-dd", "yyyy/M/d", "d.M.yyyy", "d/M/yyyy", "M/d/yyyy", "d-M-yyyy", "yyyy. M. d.",
                                   "yyyy.M.d", "d. M. yyyy", "d.M.yy", "M/d/yy", "yy/M/d", "d-M-yy", "yy. M. d."})
            add(QString::fromLatin1(format));
        for (const char* region : {"nl_NL", "hu_HU", "ko_KR", "fa_IR", "ar_EG", "ja_JP", "ru_RU", "fr_FR", "es_ES", "it_IT",
                                   "pl_PL", "pt_BR", "tr_TR", "sv_SE", "fi_FI", "cs_CZ", "en_GB", "en_US", "de_DE", "zh_CN",
                                   "he_IL", "sk_SK", "sl_SI", "hr_HR", "sr_RS", "bg_BG"})
            add(QLocale(QString::fromLatin1(region)).dateFormat(QLocale::ShortFormat));
        return f;
    }();
    return formats;
}

}  // namespace

QDate ParseDateText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QDate();
    const QLocale sys = QLocale::system();
    // The desk's own form first, with its own digits and month names.
    if (const QDate d = CenturyFixed(sys.toDate(t, CachedShortDateFormat()), CachedShortDateFormat()); d.isValid()) return d;
    const QString plain = PlainDigits(t);
    // The file may come from a desk with other regional formats: the C locale's month names too.
    const QLocale c = QLocale::c();
    for (const QString& f : DateFormats()) {
        for (const QLocale& l : {c, sys}) {
            const QDate d = CenturyFixed(l.toDate(plain, f), f);
            if (d.isValid()) return d;
        }
    }
    return QDate();
}

}  // namespace pelzo
