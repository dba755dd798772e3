// The assessment of a text file: the input is the file. What loads is assessed as the report
// command does; its JSON must parse, and its text and its PDF must come out, the PDF in a size
// bounded by the tables' limit whatever the levels, the dates and the clock's jumps.
#include "fuzz/fuzzcore.h"
#include "core/views.h"

#include "assess/feeder.h"
#include "assess/report.h"
#include "files/text.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

using namespace pelzo;
using namespace pelzo::fuzz;

namespace {

// Far above a report of MaxRows hours and MaxRows events (a few megabytes).
constexpr qsizetype MaxPdfBytes = 32 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The PDF lays out its text with QtGui's fonts; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCore f;
    ClearViews(f.st);
    const QString path = ScratchFile(QStringLiteral("input.txt"), std::span<const uint8_t>(data, size));
    if (!ReadTextFile(f.core, path)) return 0;

    const assess::Accumulator acc = assess::AssessState(f.st, {});
    FUZZ_CHECK(acc.hourCount() <= assess::Accumulator::MaxRows);
    FUZZ_CHECK(acc.eventCount() <= assess::Accumulator::MaxRows);

    const QByteArray json = assess::ReportJson(acc);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) std::fprintf(stderr, "%s\n", json.left(2000).constData());
    FUZZ_CHECK(err.error == QJsonParseError::NoError);
    FUZZ_CHECK(doc.object().value(QLatin1String("samples")).toInteger(-1) == qint64(acc.samples()));

    FUZZ_CHECK(!assess::ReportText(path, acc).isEmpty());

    const QByteArray pdf = assess::ReportPdf(path, acc);
    FUZZ_CHECK(pdf.startsWith("%PDF-"));
    FUZZ_CHECK(pdf.size() < MaxPdfBytes);
    return 0;
}
