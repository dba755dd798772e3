/*
 * Makes, fills and reads back the record file, whose 8-character name codes the recording's start
 * date and time. CreateRecFile builds a name from the state's clock texts, and
 * CreateRecordExclusive steps forward one second at a time until both the record file and any
 * files meant to sit beside it are free. AppendSample then writes CurSample into slot SampleCount
 * of that handle. ReadRecordFile and RecordNameDate read a saved file's words and date back.
 */
#include "files/record.h"

#include "core/mainstate.h"
#include "files/fileio.h"
#include "core/tr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelzo {

namespace {

// Text that is no number gives 0, which MakeRecordName's clamps then move into range: year 0
// becomes offset 10.
int ToInt(const QString& s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QChar DigitChar(int v) { return QChar(char16_t(u'0' + v)); }

}  // namespace

QString MakeRecordName(int year, int month, int day, int hour, int minute, int second)
{
    QString name;
    // The year offset is clamped to 10..35, so 2024 gives code 79 and any year before 2010 gives
    // 2010's code.
    name += QChar(char16_t(std::clamp(year - 2000, 10, 35) + 55));
    name += QChar(char16_t(std::clamp(month, 1, 12) + 64));
    const int d = std::clamp(day, 1, 31);
    // Days 1 to 9 are digits; 10 to 31 become code d + 55, so day 15 gives 70.
    name += d <= 9 ? DigitChar(d) : QChar(char16_t(d + 55));
    name += QChar(char16_t(std::clamp(hour, 0, 23) + 65));
    // Negative values become 0, tens are capped at 5 and units at 9: minute 75 gives "55".
    const int mi = std::max(minute, 0), se = std::max(second, 0);
    name += DigitChar(std::min(mi / 10, 5));
    name += DigitChar(std::min(mi % 10, 9));
    name += DigitChar(std::min(se / 10, 5));
    name += DigitChar(std::min(se % 10, 9));
    return name;
}

QString MakeRecordName(const MainState& st)
{
    return MakeRecordName(ToInt(st.TextYear), ToInt(st.TextMonth), ToInt(st.TextDay), ToInt(st.TextHour),
                          ToInt(st.TextMinute), ToInt(st.TextSecond));
}

namespace {

// The time characters (positions 4 to 8) as a number of seconds in the day, and back.
int NameSeconds(const QString& name)
{
    // Needs a name of at least 8 characters, as MakeRecordName makes.
    const int h = name[3].unicode() - 65;
    return h * 3600 + (name[4].unicode() - u'0') * 600 + (name[5].unicode() - u'0') * 60 +
           (name[6].unicode() - u'0') * 10 + (name[7].unicode() - u'0');
}

QString WithSeconds(const QString& name, int secs)
{
    QString n = name.left(3);
    n += QChar(char16_t(secs / 3600 + 65));
    const int m = (secs / 60) % 60, s = secs % 60;
    n += DigitChar(m / 10);
    n += DigitChar(m % 10);
    n += DigitChar(s / 10);
    n += DigitChar(s % 10);
    return n;
}

QString RecordPath(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name + RecordExt; }

}  // namespace

NewRecord CreateRecordExclusive(const QString& dir, const QString& baseName, const QStringList& freeBeside)
{
    NewRecord made;
    // A search that passes 23:59:59 ends without a file, keeping the last error.
    for (int secs = NameSeconds(baseName); secs < 24 * 3600; ++secs) {
        const QString name = WithSeconds(baseName, secs);
        const bool besideTaken = std::any_of(freeBeside.begin(), freeBeside.end(), [&](const QString& ext) {
            const QFileInfo beside(dir + QLatin1Char('/') + name + ext);
            return beside.exists() || beside.isSymLink();  // a link leading nowhere is taken too
        });
        if (besideTaken) {
            // Kept so that running out of names reports EEXIST.
            made.error = EEXIST;
            continue;
        }
        const QString path = RecordPath(dir, name);
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL: a file of that name is someone's recording and must not be emptied.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            made.file = std::make_unique<RecordFileHandle>(fd);
            made.path = path;
            return made;
        }
        made.error = errno;
        // Any other errno ends the search at once and is reported as it is.
        if (made.error != EEXIST) break;
    }
    return made;
}

bool CreateRecFile(MainState& st, Dialogs& dialogs, const QStringList& freeBeside)
{
    CloseRecFile(st);
    // Zeroed first, so the count is 0 even when no file can be made.
    st.SampleCount = 0;
    const QString base = MakeRecordName(st);
    NewRecord made = CreateRecordExclusive(st.AppDir, base, freeBeside);
    if (made.file) {
        st.RecFile = std::move(made.file);
        st.RecFileName = made.path;
        return true;
    }
    const QString why = made.error == EEXIST ? UiText::tr("没有可用的文件名") : QString::fromLocal8Bit(std::strerror(made.error));
    dialogs.message(PlainMessage(MsgRecCreateFailed() + RecordPath(st.AppDir, base) + QStringLiteral("\n") + why));
    return false;
}

bool AppendSample(MainState& st)
{
    // Without an open file this counts as success, and nothing is counted.
    if (!st.RecFile) return true;
    // A failed write leaves SampleCount unchanged.
    if (!st.RecFile->writeSlot(st.SampleCount, st.CurSample)) return false;
    st.SampleCount += 1;
    return true;
}

void CloseRecFile(MainState& st) { st.RecFile.reset(); }

std::optional<std::vector<uint32_t>> ReadRecordFile(const QString& path)
{
    // Only a regular file of a size the views can hold: a device or FIFO would never end.
    const std::optional<QByteArray> bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    const QByteArray& data = *bytes;
    // Trailing bytes that do not fill a word are dropped: 10 bytes give 2 words.
    const qsizetype n = data.size() / 4;
    std::vector<uint32_t> words(static_cast<size_t>(n));
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype k = 0; k < n; ++k, p += 4)
        words[size_t(k)] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return words;
}

QString TrimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

std::optional<QDate> RecordNameDate(const QString& rawPath)
{
    // Character codes are taken from the path's bytes, as the name rule counts them mod 256.
    // The name alone codes the date; a dotted folder before it must not shift the 8 characters.
    const QByteArray whole = QFile::encodeName(TrimControls(rawPath));
    const QByteArray path = whole.mid(whole.lastIndexOf('/') + 1);
    const qsizetype dot = path.indexOf('.');  // 0-based; its 1-based position is dot + 1
    // The 8 characters before the first dot when at least 8 come before it, otherwise the name's
    // first 8: for "x.pzo" that is all of "x.pzo".
    QByteArray eight = (dot >= 0 && dot + 1 - 8 >= 1) ? path.mid(dot - 8, 8) : path.left(8);
    eight = eight.toUpper();  // ASCII only
    // Positions past the end count as code 0.
    auto code = [&](int i) -> int { return i < eight.size() ? uint8_t(eight[i]) : 0; };
    const int c1 = code(0), c2 = code(1), c3 = code(2);
    // Codes wrap mod 256: 79 gives 2024, while 48 gives (48 - 55 + 256) = 249, so 2249.
    const int year = 2000 + (((c1 - 55) % 256) + 256) % 256;
    int month = (((c2 - 64) % 256) + 256) % 256;
    if (month > 12) month = 12;
    if (month == 0) month = 1;
    // Codes 58 to 64 are kept as they are, then capped at 31.
    int day = c3 <= 57 ? c3 - 48 : (c3 >= 65 ? c3 - 55 : c3);
    day = ((day % 256) + 256) % 256;
    if (day == 0) day = 1;
    if (day > 31) day = 31;
    const QDate d(year, month, day);
    // A day past the month's end, such as 31 in a 30-day month, gives nullopt.
    if (!d.isValid()) return std::nullopt;
    return d;
}

}  // namespace pelzo
