// pelzo report: the noise assessment of a recording as tables, JSON or an A4 PDF.
#include "cli/cli.h"
#include "cli/commandline.h"

#include "assess/feeder.h"
#include "assess/report.h"
#include "files/openfile.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <optional>

namespace pelzo::cli {

namespace {

const char* const ReportUsage =
    "usage: pelzo report FILE [--threshold DB] [--min-seconds S] [--json] [--pdf OUT.pdf]\n"
    "\n"
    "Loads FILE (record .pzo, text .txt or spreadsheet .xls) as the open command does and assesses\n"
    "it, each sample standing for one second:\n"
    "  levels    Leq, Lmax and Lmin with their times, L10, L50, L90, SEL (all samples)\n"
    "  exposure  LAeq, LEX,8h, dose and TWA under OSHA PEL, OSHA hearing conservation and NIOSH\n"
    "            (A-weighted samples only; C-weighted ones are counted and left out)\n"
    "  hours     one row per clock hour: start, seconds, Leq, Lmax, L10, L90\n"
    "  periods   Lday 07-19, Levening 19-23, Lnight 23-07, Lden, Ldn (all days pooled)\n"
    "  events    runs of samples at or above the threshold lasting at least S seconds\n"
    "The hours and the events list their first 10000 rows and count the rest ('hours_left_out',\n"
    "'events_left_out' in the JSON).\n"
    "The date starts from the record file's name (or the first row's date) and moves on by a day\n"
    "whenever the time of day goes back by more than two hours; a smaller step back is the clock\n"
    "set back on the same day. A once-a-second reading is no peak measurement.\n"
    "\n"
    "  --threshold DB   event threshold in dB (default 85)\n"
    "  --min-seconds S  shortest event in seconds (default 1)\n"
    "  --json           one JSON object instead of the tables; absent figures are null, times\n"
    "                   local ISO 8601 without zone (years past 9999 in the expanded form,\n"
    "                   '+10000-01-01T00:00:00'), 'end' is the end of the last second\n"
    "  --pdf OUT.pdf    also write the report as an A4 PDF; it replaces OUT only once written in\n"
    "                   full, and never the FILE assessed. When it cannot be written, nothing is\n"
    "                   printed and the exit status is 1\n";

struct ReportOptions {
    QString file;
    assess::EventRule rule;
    bool json = false;
    QString pdf;
};

CommandLine ReportLine()
{
    return CommandLine(QStringLiteral("report"), ReportUsage,
                       {Valued(QStringLiteral("threshold"), QStringLiteral("DB")),
                        Valued(QStringLiteral("min-seconds"), QStringLiteral("S")), Flag(QStringLiteral("json")),
                        Valued(QStringLiteral("pdf"), QStringLiteral("OUT.pdf"))},
                       {QStringLiteral("FILE")});
}

bool NumberArg(const QString& text, double& out)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Fills `o` from a line that was read; on a value that does not fit, that option's name.
std::optional<QString> ReadOptions(const CommandLine& line, ReportOptions& o)
{
    const QString threshold = QStringLiteral("threshold");
    const QString minSeconds = QStringLiteral("min-seconds");
    double v = 0;
    if (line.isSet(threshold)) {
        if (!NumberArg(line.value(threshold), v)) return threshold;
        o.rule.threshold = v;
    }
    if (line.isSet(minSeconds)) {
        if (!NumberArg(line.value(minSeconds), v) || v < 1 || v > 1e9 || v != std::floor(v)) return minSeconds;
        o.rule.minSeconds = int(v);
    }
    o.json = line.isSet(QStringLiteral("json"));
    o.pdf = line.value(QStringLiteral("pdf"));
    o.file = line.arguments()[0];
    return std::nullopt;
}

}  // namespace

int CmdReport(Context& c, const QStringList& args)
{
    CommandLine line = ReportLine();
    if (const auto done = line.read(args)) return *done;
    ReportOptions o;
    if (const auto bad = ReadOptions(line, o)) return line.badValue(*bad);
    if (const int rc = LoadForCommand(c, c.core, "report", o.file)) return rc;
    const assess::Accumulator acc = assess::AssessState(c.st, o.rule);
    // The PDF first: when it cannot be written, nothing goes to standard output either.
    if (!o.pdf.isEmpty()) {
        switch (assess::WriteReportPdf(o.pdf, o.file, acc)) {
        case assess::PdfWrite::Written: break;
        case assess::PdfWrite::SameAsInput:
            Err(QStringLiteral("pelzo report: %1 is the file being assessed; the PDF must go elsewhere").arg(o.pdf));
            return 1;
        case assess::PdfWrite::Failed:
            Err(QStringLiteral("pelzo report: cannot write ") + o.pdf);
            return 1;
        }
    }
    const QByteArray out = o.json ? assess::ReportJson(acc) : assess::ReportText(o.file, acc).toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Err(QStringLiteral("pelzo report: cannot write the report to standard output"));
        return 1;
    }
    return 0;
}

bool ReportWritesPdf(const QStringList& args)
{
    CommandLine line = ReportLine();
    return line.accepts(args) && !line.value(QStringLiteral("pdf")).isEmpty();
}

}  // namespace pelzo::cli
