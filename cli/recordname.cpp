// The warning of every command that names a record file after a date.
#include "cli/cli.h"

#include "files/record.h"

namespace pelzo::cli {

bool WarnRecordNameDate(const char* command, const QString& path, const QDate& date)
{
    // The name codes the years 2010 to 2035 only; any other year reads back as one of those.
    if (RecordNameDate(path) == date) return false;
    Err(QStringLiteral("pelzo %1: warning: a record name holds years 2010 to 2035 only; ").arg(QLatin1String(command)) +
        path + QStringLiteral(" reads back with another date"));
    return true;
}

}  // namespace pelzo::cli
