// The warning of every command that names a record file after a date, the test clock of the
// commands that read the computer's clock, and the numbers given to the commands.
#include "cli/cli.h"

#include "files/record.h"

#include <QLocale>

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
        Err(QStringLiteral("pelzo %1: PELZO_FAKE_NOW is not YYYY-MM-DDTHH:MM:SS").arg(QLatin1String(command)));
        return false;
    }
    now = t;
    return true;
}

bool NumberArg(const QString& text, double& out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace pelzo::cli
