// The warning of every command that names a record file after a date, the test clock of the
// commands that read the computer's clock, the stop signals and the numbers given to the commands.
#include "cli/cli.h"

#include "core/texts.h"
#include "files/record.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace pelzo::cli {

bool WarnRecordNameDate(const char* command, const QString& path, const QDate& date)
{
    // The name codes the years 2010 to 2035 only; any other year reads back as one of those.
    if (RecordNameDate(path) == date) return false;
    Err(QStringLiteral("pelzo %1: warning: a record name holds years 2010 to 2035 only; ").arg(QLatin1String(command)) +
        path + QStringLiteral(" reads back with another date"));
    return true;
}

bool ReadFakeNow(const char* command, std::optional<QDateTime>& now)
{
    const QByteArray fake = qgetenv("PELZO_FAKE_NOW");
    if (fake.isEmpty()) return true;
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(fake), Qt::ISODate);
    if (!t.isValid()) {
        Err(QStringLiteral("pelzo %1: PELZO_FAKE_NOW is not YYYY-MM-DDTHH:MM:SS[+HH:MM]").arg(QLatin1String(command)));
        return false;
    }
    // A moment with an offset ("…+02:00", "…Z") is that instant, on the local clock from there on,
    // so the fake clock passes a change of summer time as the computer's clock does.
    now = t.toLocalTime();
    return true;
}

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnStopSignal(int) { g_stop = 1; }
}  // namespace

void CatchStopSignals()
{
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

const volatile std::sig_atomic_t& StopRequested() { return g_stop; }

bool NumberArg(const QString& text, double& out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool LevelArg(const QString& text, double& out)
{
    double v = 0;
    if (!NumberArg(text, v) || !IsGivenLevel(v)) return false;
    out = v;
    return true;
}

std::optional<int> IntervalArg(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2})(m|min|h)?$"));
    const auto m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int minutes = m.captured(1).toInt() * (m.captured(2) == QLatin1String("h") ? 60 : 1);
    if (!assess::IsIntervalMinutes(minutes)) return std::nullopt;
    return minutes;
}

std::optional<int> MinSecondsArg(const QString& text)
{
    double v = 0;
    if (!NumberArg(text, v) || v < 1 || v > 1e9 || v != std::floor(v)) return std::nullopt;
    return int(v);
}

}  // namespace pelzo::cli
