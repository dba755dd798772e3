/*
 * Builds the automation model on LibreOffice Calc through a plugin's table of C functions. LoadApi
 * loads the library and checks the table's version. CalcApp creates a Handle that owns the
 * plugin's application. CalcBook and CalcSheet hold that Handle by reference, so they are valid
 * only while their CalcApp lives. Every plugin call's return code goes through Handle::check,
 * which turns any nonzero code into an AutomationError.
 */
#include "files/automation.h"

#include "core/programfiles.h"
#include "files/calc/calcapi.h"
#include "meter/words.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <cmath>
#include <utility>

namespace pelzo {

namespace {

constexpr const char* PluginName = "libpelzo_calc.so";

const PelzoCalcApi& LoadApi(const QString& plugin)
{
    // The library stays loaded for the rest of the process: the office's runtime does not
    // support being unloaded.
    QLibrary lib(plugin);
    lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!lib.load()) throw AutomationError(QStringLiteral("The LibreOffice plugin cannot be loaded: %1").arg(lib.errorString()));
    // A missing entry point, a null table and a table of another version all end in the same
    // error.
    auto entry = reinterpret_cast<PelzoCalcEntry>(lib.resolve(PELZO_CALC_ENTRY));
    const PelzoCalcApi* api = entry ? entry() : nullptr;
    if (!api || api->version != PELZO_CALC_API_VERSION) throw AutomationError(QStringLiteral("The LibreOffice plugin %1 does not fit this program.").arg(plugin));
    return *api;
}

// Owns the plugin's application: it is destroyed only when create set it, and api must be set
// before check or the destructor can run.
struct Handle {
    const PelzoCalcApi* api = nullptr;
    PelzoCalcApp* app = nullptr;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (app) api->destroy(app);
    }

    void check(int rc) const
    {
        // The message is read from the plugin right after the failed call, so it is the office's
        // own text for that call.
        if (rc != 0) throw AutomationError(QString::fromUtf8(api->error(app)));
    }
};

class CalcSheet final : public AutoSheet {
public:
    explicit CalcSheet(Handle& h) : h_(h) {}
    int usedRangeRowsCount() override
    {
        int n = 0;
        h_.check(h_.api->usedRangeRowsCount(h_.app, &n));
        return n;
    }
    void rowsSetValue(int row, const QString& text) override { h_.check(h_.api->rowsSetValue(h_.app, row, text.toUtf8().constData())); }
    void cellsSetValue(int row, int col, const QString& text) override
    {
        h_.check(h_.api->cellsSetValue(h_.app, row, col, text.toUtf8().constData()));
    }
    QString cellsValue(int row, int col) override
    {
        // Starts as an empty cell without text, so a null text pointer reads as an empty string.
        PelzoCalcValue v{PELZO_CELL_EMPTY, 0, nullptr};
        h_.check(h_.api->cellsValue(h_.app, row, col, &v));
        return CellValueText(CellKind(v.kind), v.number, QString::fromUtf8(v.text ? v.text : ""));
    }

private:
    Handle& h_;
};

class CalcBook final : public AutoBook {
public:
    explicit CalcBook(Handle& h) : h_(h), sheet_(h) {}
    AutoSheet& activeSheet() override
    {
        h_.check(h_.api->activeSheet(h_.app));
        return sheet_;
    }
    void save() override { h_.check(h_.api->save(h_.app)); }
    void close() override { h_.check(h_.api->close(h_.app)); }

private:
    Handle& h_;
    CalcSheet sheet_;
};

class CalcApp final : public AutoApp {
public:
    // h_ is declared before book_, so it is built first and destroyed last. The books and sheets
    // are gone before the application is destroyed.
    CalcApp(const PelzoCalcApi& api, const OfficeSetup& setup) : book_(h_)
    {
        h_.api = &api;
        const QByteArray soffice = QFile::encodeName(setup.soffice);
        const QByteArray temp = QFile::encodeName(setup.tempDir);
        // The options point into the local byte arrays, which stay alive until create returns.
        const PelzoCalcOptions options{soffice.constData(), setup.startTimeoutMs, setup.callTimeoutMs, temp.constData()};
        h_.check(api.create(&options, &h_.app));
    }
    void setVisible(int visible) override { h_.check(h_.api->setVisible(h_.app, visible)); }
    void workBooksOpen(const QString& path) override { h_.check(h_.api->workBooksOpen(h_.app, QFile::encodeName(path).constData())); }
    // Each call returns the same book object; only the plugin's own active book changes.
    AutoBook& activeWorkBook() override
    {
        h_.check(h_.api->activeWorkBook(h_.app));
        return book_;
    }
    void quit() override { h_.check(h_.api->quit(h_.app)); }

private:
    Handle h_;
    CalcBook book_;
};

}  // namespace

QString CellValueText(CellKind kind, double number, const QString& text)
{
    // Whole seconds: a time typed as 10:00:00 is stored as 0.41666666666666669.
    const auto dateTime = [&] {
        // 10:00:00 stored as 0.41666666666666669 gives 36000.0000… seconds, which rounds to 36000:
        // day 0 (30 December 1899) at 10:00:00. The value -0.25 gives -21600 seconds and
        // floor(-0.25) = -1 day, so the time is -21600 + 86400 = 64800 seconds: 18:00 on 29
        // December 1899.
        const double secs = std::round(number * 86400.0);
        const double days = std::floor(secs / 86400.0);
        return std::pair{QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0).addSecs(int(secs - days * 86400.0))};
    };
    switch (kind) {
    case CellKind::Empty: return QString();
    case CellKind::Text: return text;
    case CellKind::Number: return ShortestNumberText(number);
    case CellKind::Bool: return number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case CellKind::Date:
    case CellKind::Time:
    case CellKind::DateTime:
        // An infinite or NaN value, or one beyond three million days, has no calendar day and
        // stays a number.
        if (!std::isfinite(number) || std::fabs(number) > 3e6) return ShortestNumberText(number);  // no calendar day
        break;
    }
    const auto [date, time] = dateTime();
    if (kind == CellKind::Date) return ShortDateText(date);
    if (kind == CellKind::Time) return LongTimeText(time);
    return ShortDateText(date) + QLatin1Char(' ') + LongTimeText(time);
}

OfficeSetup DefaultOfficeSetup()
{
    OfficeSetup s;
    const QString dir = ProgramDir();
    // Where none is found, the name beside the program is the one the failure names.
    const QString found = FolderHolding(ProgramLibDirs(dir), QLatin1String(PluginName));
    s.plugin = QDir::cleanPath((found.isEmpty() ? dir : found) + u'/' + QLatin1String(PluginName));
    s.soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    return s;
}

std::unique_ptr<AutoApp> CreateAutoApp(const OfficeSetup& setup)
{
    // A missing office is reported before the plugin is loaded.
    if (setup.soffice.isEmpty()) throw AutomationError(QStringLiteral("LibreOffice (soffice) is not installed."));
    return std::make_unique<CalcApp>(LoadApi(setup.plugin), setup);
}

}  // namespace pelzo
