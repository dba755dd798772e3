// pelzo stats: acoustic statistics of a recording.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "files/openfile.h"

namespace pelzo::cli {

namespace {

const char* const StatsUsage =
    "usage: pelzo stats FILE [--tz ZONE]\n"
    "\n"
    "Loads FILE (record .pzo, text .txt or spreadsheet .xls) as the open command does and prints\n"
    "one 'name<TAB>value' line each, levels in dB with one decimal:\n"
    "  count     number of samples N (one per second)\n"
    "  duration  N seconds\n"
    "  max, min  highest and lowest level\n"
    "  Leq       energy average, 10 log10(mean(10^(L/10)))\n"
    "  L10, L50, L90  the level exceeded by 10, 50 and 90 % of the samples (nearest rank)\n"
    "  SEL       sound exposure level, Leq + 10 log10(N)\n"
    "Without samples only count and duration are printed; a file that does not load prints\n"
    "nothing but the error.\n";

// printf-style formatting with one decimal; for example, 63.27 becomes "63.3".
QString OneDecimal(double v) { return QString::asprintf("%.1f", v); }

}  // namespace

int CmdStats(Context& c, const QStringList& args)
{
    // FILE is the one required argument; the zone option sets the time zone used when loading.
    CommandLine line(QStringLiteral("stats"), StatsUsage, {ZoneOption()}, {QStringLiteral("FILE")});
    if (const auto done = line.read(args)) return *done;
    // The zone is taken after the line is read and before the file is loaded.
    if (const auto done = line.takeZone()) return *done;
    // A nonzero status from loading is returned as is. On success, the loaded samples are in
    // c.st.Samples.
    if (const int rc = LoadForCommand(c, c.core, "stats", line.arguments()[0])) return rc;
    const LevelStats& s = c.st.Samples.stats();
    Out(QStringLiteral("count\t%1").arg(s.count()));
    // The duration equals the count, because there is one sample per second.
    Out(QStringLiteral("duration\t%1").arg(s.count()));
    // The level rows are printed only when there are samples, since no level can be computed from
    // none.
    if (s.count() > 0) {
        const std::pair<const char*, double> rows[] = {
            {"max", s.max()}, {"min", s.min()}, {"Leq", s.leq()}, {"L10", s.l10()},
            {"L50", s.l50()}, {"L90", s.l90()}, {"SEL", s.sel()},
        };
        // Each row prints as its name, a tab and its level with one decimal.
        for (const auto& [name, value] : rows) Out(QLatin1String(name) + QLatin1Char('\t') + OneDecimal(value));
    }
    return 0;
}

}  // namespace pelzo::cli
