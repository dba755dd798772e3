// The spreadsheet application behind our automation model: LibreOffice Calc through C++ UNO, in
// connect mode. Each app object owns one private office process for one export or import.
#include "calcapi.h"
#include "office.h"
#include "sheetbuffer.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiComponentFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

#include <charconv>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace uno = com::sun::star::uno;
namespace lang = com::sun::star::lang;
namespace frame = com::sun::star::frame;
namespace sheet = com::sun::star::sheet;
namespace table = com::sun::star::table;
namespace beans = com::sun::star::beans;
namespace util = com::sun::star::util;
namespace container = com::sun::star::container;
namespace bridge = com::sun::star::bridge;
using rtl::OUString;

namespace pelzo::calc {
namespace {

// Decodes the bytes as UTF-8 using their count rather than a terminator; S below does the reverse,
// for the C interface and for error texts.
OUString U(const std::string& s) { return OUString(s.data(), sal_Int32(s.size()), RTL_TEXTENCODING_UTF8); }
}  // namespace
std::string S(const OUString& s) { return OUStringToOString(s, RTL_TEXTENCODING_UTF8).getStr(); }

namespace {
// Builds one named argument for a load or store call. The name goes through createFromAscii, so it
// must be plain ASCII.
beans::PropertyValue Prop(const char* name, const uno::Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// Where the office's own start-up files lie: beside the real `soffice` (the wrapper link resolved).
std::filesystem::path ProgramDir(const std::string& soffice)
{
    // The error code keeps exists() and canonical() from throwing. Any failure ends in the fixed
    // default folder below.
    std::error_code ec;
    std::filesystem::path p = soffice;
    // A bare name such as "soffice" is looked up along PATH, entry by entry, the way a shell
    // would. A name with a folder part, relative or absolute, is used as given.
    if (!p.has_parent_path()) {
        const char* path = std::getenv("PATH");
        std::string all = path ? path : "";
        size_t start = 0;
        // Using `<=` means an empty last entry, as left by a trailing colon, is tried too. For
        // example, PATH "/a:/b" tries /a/soffice first, then /b/soffice; on the last entry find()
        // gives npos and substr takes the rest of the string.
        while (start <= all.size()) {
            const size_t end = all.find(':', start);
            const std::filesystem::path cand = std::filesystem::path(all.substr(start, end - start)) / soffice;
            if (std::filesystem::exists(cand, ec)) {
                p = cand;
                break;
            }
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    // canonical() follows symbolic links, so a link in a bin folder leads to the installation's
    // program folder. When nothing was found, or the path does not exist, ec is set and the fixed
    // folder is returned.
    const auto real = std::filesystem::canonical(p, ec);
    return ec ? std::filesystem::path("/usr/lib/libreoffice/program") : real.parent_path();
}

// The local UNO runtime that talks to the office: types and the URL resolver from the office's
// own installation.
uno::Reference<uno::XComponentContext> LocalContext(const std::filesystem::path& programDir)
{
    OUString iniUrl;
    // URE_BOOTSTRAP must name the installation's fundamentalrc before the default bootstrap reads
    // it. The local runtime then loads its types from the same installation as the office it will
    // connect to.
    osl::FileBase::getFileURLFromSystemPath(U((programDir / "fundamentalrc").string()), iniUrl);
    rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"), iniUrl);
    return cppu::defaultBootstrap_InitialComponentContext();
}

std::string Seconds(std::chrono::milliseconds ms)
{
    // to_chars: "." whatever the process's LC_NUMERIC says.
    char buf[32];
    // Gives the shortest form that round-trips: 2500 ms becomes "2.5 s", and 30000 ms becomes "30
    // s".
    const auto r = std::to_chars(buf, buf + sizeof buf, double(ms.count()) / 1000.0);
    return std::string(buf, r.ptr) + " s";
}

// A cell of a data array; the number's kind (date, time, plain) comes from its number format.
CellValue AnyValue(const uno::Any& a, int numberKind)
{
    // An Any holding neither a string, a double nor a bool leaves the default-constructed value
    // unchanged.
    CellValue v;
    // An empty string is reported as an empty cell. A blank cell and one holding the empty text
    // written by storeEmptyTexts therefore read the same.
    if (OUString s; a >>= s) {
        v.text = S(s);
        v.kind = v.text.empty() ? PELZO_CELL_EMPTY : PELZO_CELL_TEXT;
    } else if (double d; a >>= d) {
        // numberKind comes from numberKinds, which gives PELZO_CELL_NUMBER unless the cell's
        // format is a date or time format.
        v.kind = numberKind;
        v.number = d;
    } else if (bool b; a >>= b) {
        v.kind = PELZO_CELL_BOOL;
        v.number = b ? 1 : 0;
    }
    return v;
}

// The kind a number format gives its numbers.
int KindOfFormatType(sal_Int16 type)
{
    // The format type is a bit set, and a date-and-time format has both bits. For example,
    // DATE|TIME gives DATETIME, and CURRENCY alone gives NUMBER.
    const bool date = type & util::NumberFormat::DATE;
    const bool time = type & util::NumberFormat::TIME;
    if (date && time) return PELZO_CELL_DATETIME;
    if (date) return PELZO_CELL_DATE;
    if (time) return PELZO_CELL_TIME;
    return PELZO_CELL_NUMBER;
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
long DaysFromCivil(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // Examples: (1970, 1, 1) gives 0, and (1899, 12, 30) gives -25569.
    return long(sys_days(year(y) / month(m) / day(d)).time_since_epoch().count());
}

}  // namespace

// The row and column limits of the legacy binary format that save() writes. checkFitsLegacyFormat
// checks the sheet against them before storing.
constexpr int MaxLegacyRows = 65536;
constexpr int MaxLegacyColumns = 256;

// Calls must come in this order: create, open, activeWorkBook, activeSheet, then reads or writes.
// Each step throws when the one before it is missing.
class App {
public:
    // A null or empty office name falls back to "soffice", looked up on PATH. Both timeouts are
    // raised to at least 1 ms. watchdog_ is bound to office_, which is declared before it and so
    // is constructed first.
    explicit App(const PelzoCalcOptions& o)
        : soffice_(o.soffice && *o.soffice ? o.soffice : "soffice"),
          startTimeout_(std::max(1, o.startTimeoutMs)),
          callTimeout_(std::max(1, o.callTimeoutMs)),
          tempDir_(o.tempDir ? o.tempDir : ""),
          watchdog_(office_)
    {
    }

    ~App()
    {
        // Whatever happened, no office outlives its operation; then our side of the bridge goes.
        office_.finish(std::chrono::milliseconds(0));
        // The remote references are dropped before the local context that carries the bridge is
        // disposed.
        sheet_.clear();
        book_.clear();
        desktop_.clear();
        // dispose() may throw a UNO exception, and a destructor must not let it escape.
        try {
            uno::Reference<lang::XComponent> c(local_, uno::UNO_QUERY);
            if (c.is()) c->dispose();
        } catch (const uno::Exception&) {
        }
        local_.clear();
    }

    std::string error;
    CellValue value;  // the last cell read

    void create()
    {
        // The order matters. The profile must exist before the office starts with it. The local
        // context must exist before connect(), which uses its service manager.
        profile_.emplace(tempDir_);
        local_ = LocalContext(ProgramDir(soffice_));
        office_.start(soffice_, *profile_);
        connect();
    }

    void setVisible(int) {}  // the office runs headless; there is nothing to show

    void open(const std::string& path)
    {
        // The guard arms the watchdog for this call. If the call takes longer than callTimeout_,
        // describe() reports the stop instead of the bridge error that follows it.
        Guarded g(watchdog_, callTimeout_);
        OUString url;
        std::error_code ec;
        // A relative path is made absolute against our working directory, because the office is
        // given a file URL and never sees that directory.
        const auto abs = std::filesystem::absolute(path, ec);
        if (osl::FileBase::getFileURLFromSystemPath(U(abs.string()), url) != osl::FileBase::E_None)
            throw std::runtime_error("not a usable path: " + path);
        uno::Sequence<beans::PropertyValue> args(4);
        auto* a = args.getArray();
        a[0] = Prop("Hidden", uno::Any(true));
        a[1] = Prop("MacroExecutionMode", uno::Any(sal_Int16(0)));  // never
        a[2] = Prop("UpdateDocMode", uno::Any(sal_Int16(0)));       // no links updated
        a[3] = Prop("Silent", uno::Any(true));
        uno::Reference<frame::XComponentLoader> loader(desktop_, uno::UNO_QUERY_THROW);
        // "_blank" loads into a new frame. The call can return an empty reference instead of
        // throwing, which the next line checks.
        book_ = loader->loadComponentFromURL(url, OUString("_blank"), 0, args);
        if (!book_.is()) throw std::runtime_error("the workbook could not be opened: " + path);
        // A newly opened book must be activated again. Its sheet, format kinds and null date
        // belong to the previous book, so they are dropped.
        activeBook_ = false;
        sheet_.clear();
        formatKinds_.clear();
        nullDateShift_.reset();
    }

    void activeWorkBook()
    {
        if (!book_.is()) throw std::runtime_error("there is no active workbook");
        // Only a spreadsheet document can be activated. A text document opened by mistake is
        // refused here rather than on the first cell call.
        if (!uno::Reference<sheet::XSpreadsheetDocument>(book_, uno::UNO_QUERY).is()) throw std::runtime_error("the file is not a workbook");
        activeBook_ = true;
    }

    void activeSheet()
    {
        if (!activeBook_) throw std::runtime_error("there is no active workbook");
        Guarded g(watchdog_, callTimeout_);
        uno::Reference<frame::XModel> model(book_, uno::UNO_QUERY);
        // With no model or controller, a null reference is passed and the view stays empty. The
        // code then falls back to the document's first sheet.
        uno::Reference<sheet::XSpreadsheetView> view(model.is() ? model->getCurrentController() : nullptr, uno::UNO_QUERY);
        if (view.is()) sheet_ = view->getActiveSheet();
        if (!sheet_.is()) {
            uno::Reference<sheet::XSpreadsheetDocument> doc(book_, uno::UNO_QUERY_THROW);
            uno::Reference<container::XIndexAccess> sheets(doc->getSheets(), uno::UNO_QUERY_THROW);
            if (sheets->getCount() > 0) sheets->getByIndex(0) >>= sheet_;
        }
        if (!sheet_.is()) throw std::runtime_error("the workbook has no sheet");
        // Writes buffered for an earlier sheet are discarded, not flushed.
        buffer_ = SheetBuffer{};
    }

    int usedRowCount()
    {
        // Pending writes are flushed first, so they count toward the used area.
        flush();
        Guarded g(watchdog_, callTimeout_);
        uno::Reference<sheet::XUsedAreaCursor> cursor(sheetRef()->createCursor(), uno::UNO_QUERY_THROW);
        cursor->gotoEndOfUsedArea(false);
        uno::Reference<sheet::XCellRangeAddressable> addr(cursor, uno::UNO_QUERY_THROW);
        // EndRow is zero-based. For example, data in A1:C10 ends at row index 9, so 10 is
        // returned.
        return addr->getRangeAddress().EndRow + 1;
    }

    void setRow(int row, const std::string& text)
    {
        // Rows and columns are one-based. Bounds are checked now, but the text only reaches the
        // sheet at the next flush.
        checkRow(row);
        buffer_.setRow(row, text);
    }

    void setCell(int row, int col, const std::string& text)
    {
        checkCell(row, col);
        buffer_.setCell(row, col, text);
    }

    const CellValue& cell(int row, int col)
    {
        checkCell(row, col);
        // Flushing before reading lets a read see every earlier write. flush() also empties the
        // cache, so the next line fetches fresh cells.
        if (buffer_.dirty()) flush();
        if (!cache_.holds(row, col)) fetch(row, col);
        // The result is kept in the member `value`. Its text stays valid until the next cell()
        // call or until the App is destroyed.
        value = cache_.get(row, col);
        return value;
    }

    void save()
    {
        // The limit check follows the flush, so buffered rows are counted. It comes before
        // storeAsURL, so an oversized sheet is never stored.
        flush();
        checkFitsLegacyFormat();
        Guarded g(watchdog_, callTimeout_);
        uno::Reference<frame::XStorable> store(bookRef(), uno::UNO_QUERY_THROW);
        // The workbook's own kind: the legacy binary format the template is in.
        uno::Sequence<beans::PropertyValue> args(2);
        args.getArray()[0] = Prop("FilterName", uno::Any(OUString("MS Excel 97")));
        args.getArray()[1] = Prop("Overwrite", uno::Any(true));
        // Storing to getLocation() with Overwrite replaces the file that was opened, in the legacy
        // filter.
        store->storeAsURL(store->getLocation(), args);
    }

    void close()
    {
        Guarded g(watchdog_, callTimeout_);
        sheet_.clear();
        uno::Reference<util::XCloseable> c(bookRef(), uno::UNO_QUERY);
        // close(true) passes ownership of the document to the office. A model without XCloseable
        // is disposed instead. bookRef() throws unless activeWorkBook was called.
        if (c.is()) c->close(true);
        else uno::Reference<lang::XComponent>(book_, uno::UNO_QUERY_THROW)->dispose();
        book_.clear();
        activeBook_ = false;
    }

    void quit()
    {
        bool ended = false;
        {
            Guarded g(watchdog_, callTimeout_);
            sheet_.clear();
            book_.clear();
            uno::Reference<frame::XDesktop> d(desktop_, uno::UNO_QUERY);
            desktop_.clear();
            try {
                // terminate() returns false when the office refuses to end.
                ended = d.is() && d->terminate();
            } catch (const uno::Exception&) {
                // The bridge may go down before terminate() answers: the office has ended.
                ended = true;
            }
        }
        // An office that refused to end is not waited for.
        office_.finish(ended ? std::min(callTimeout_, std::chrono::milliseconds(10000)) : std::chrono::milliseconds(0));
    }

    std::string describe(const std::string& what) const
    {
        // Once the watchdog has fired, the UNO error text is only a consequence of the stop, so
        // the timeout is reported instead.
        if (watchdog_.fired()) return "LibreOffice did not answer within " + Seconds(callTimeout_) + " and was stopped.";
        return what;
    }

    std::string startFailure(const std::string& what) const
    {
        if (watchdog_.fired()) return "LibreOffice did not start within " + Seconds(startTimeout_) + " and was stopped.";
        return what;
    }

private:
    void connect()
    {
        // The whole connection attempt, retries included, runs under the start timeout, not the
        // call timeout.
        Guarded g(watchdog_, startTimeout_);
        auto factory = local_->getServiceManager();
        uno::Reference<bridge::XUnoUrlResolver> resolver(
            factory->createInstanceWithContext(OUString("com.sun.star.bridge.UnoUrlResolver"), local_), uno::UNO_QUERY_THROW);
        // The pipe name comes from the same profile that office_.start() was given.
        const OUString url = U("uno:pipe,name=" + profile_->pipeName() + ";urp;StarOffice.ComponentContext");
        // The loop ends in one of three ways: the start timeout, the office process ending, or a
        // successful resolve that yields the desktop.
        for (;;) {
            if (watchdog_.fired()) throw std::runtime_error("start timeout");
            if (!office_.running()) throw std::runtime_error("LibreOffice ended before it answered");
            try {
                uno::Reference<uno::XComponentContext> remote(resolver->resolve(url), uno::UNO_QUERY_THROW);
                desktop_ = frame::Desktop::create(remote);
                return;
            } catch (const uno::Exception&) {
                // Not listening yet, or still setting up: try again until the watchdog says no.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    uno::Reference<lang::XComponent> bookRef() const
    {
        // Both open() and activeWorkBook() must have succeeded since the last close().
        if (!activeBook_ || !book_.is()) throw std::runtime_error("there is no active workbook");
        return book_;
    }

    uno::Reference<sheet::XSpreadsheet> sheetRef() const
    {
        if (!sheet_.is()) throw std::runtime_error("there is no active sheet");
        return sheet_;
    }

    int lastColumn()
    {
        // Both sheet sizes are read once, on first use. For example, a sheet with 1024 columns and
        // 1048576 rows gives lastCol_ 1023 and lastRow_ 1048575.
        if (lastCol_ < 0) {
            uno::Reference<table::XColumnRowRange> cr(sheetRef(), uno::UNO_QUERY_THROW);
            lastCol_ = cr->getColumns()->getCount() - 1;
            uno::Reference<table::XColumnRowRange> rows(sheetRef(), uno::UNO_QUERY_THROW);
            lastRow_ = rows->getRows()->getCount() - 1;
        }
        return lastCol_;
    }

    void checkRow(int row)
    {
        // sheetRef() throws when there is no active sheet. lastColumn() fills lastRow_ for the
        // bound check below.
        sheetRef();
        lastColumn();
        // A one-based row is valid when row - 1 lies within 0..lastRow_.
        if (row < 1 || row - 1 > lastRow_) throw std::runtime_error("row " + std::to_string(row) + " is outside the sheet");
    }

    void checkCell(int row, int col)
    {
        checkRow(row);
        if (col < 1 || col - 1 > lastCol_) throw std::runtime_error("column " + std::to_string(col) + " is outside the sheet");
    }

    // Buffered writes in the order made: emptied rows first, then blocks of cells.
    void flush()
    {
        if (!buffer_.dirty()) return;
        // Cached cells may be overwritten by this flush, so the cache is emptied before any write.
        cache_ = SheetCache{};
        Guarded g(watchdog_, callTimeout_);
        auto s = sheetRef();
        const int maxCol = lastColumn();
        // Emptied rows are cleared before the blocks are written, so cells written in the same
        // flush are not wiped. The flags leave formatting in place, so number formats stay.
        for (const auto& [first, last] : buffer_.clearedRows()) {
            // The range spans every column, from zero-based row first - 1 to row last - 1
            // inclusive.
            uno::Reference<sheet::XSheetOperation> op(s->getCellRangeByPosition(0, first - 1, maxCol, last - 1), uno::UNO_QUERY_THROW);
            op->clearContents(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME | sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
        }
        for (const auto& block : buffer_.blocks()) {
            uno::Sequence<uno::Sequence<uno::Any>> data(block.rows());
            auto* rowsOut = data.getArray();
            for (int r = 0; r < block.rows(); ++r) {
                uno::Sequence<uno::Any> line(block.cols());
                auto* cells = line.getArray();
                // Every value goes in as a string, so setDataArray stores text rather than parsed
                // numbers.
                for (int c = 0; c < block.cols(); ++c) cells[c] <<= U(block.text(r, c));
                rowsOut[r] = line;
            }
            uno::Reference<sheet::XCellRangeData> range(
                s->getCellRangeByPosition(block.firstCol - 1, block.firstRow - 1, block.firstCol + block.cols() - 2, block.firstRow + block.rows() - 2),
                uno::UNO_QUERY_THROW);
            range->setDataArray(data);
            // This runs after the data array, because an empty string there leaves the cell empty.
            storeEmptyTexts(s, block);
        }
        // The buffer is emptied only after every write has succeeded. If a call throws, the buffer
        // stays dirty.
        buffer_ = SheetBuffer{};
    }

    // The legacy format holds 65,536 rows and 256 columns; the office would drop the rest and
    // still report success.
    void checkFitsLegacyFormat()
    {
        Guarded g(watchdog_, callTimeout_);
        uno::Reference<sheet::XUsedAreaCursor> cursor(sheetRef()->createCursor(), uno::UNO_QUERY_THROW);
        cursor->gotoEndOfUsedArea(false);
        const auto end = uno::Reference<sheet::XCellRangeAddressable>(cursor, uno::UNO_QUERY_THROW)->getRangeAddress();
        // For example, EndRow 65535 (row 65536) passes, while EndRow 65536 fails. Columns are
        // checked the same way against 256.
        if (end.EndRow + 1 > MaxLegacyRows || end.EndColumn + 1 > MaxLegacyColumns)
            throw std::runtime_error("The workbook would reach row " + std::to_string(end.EndRow + 1) + ", column " + std::to_string(end.EndColumn + 1) +
                                     "; its file format holds at most " + std::to_string(MaxLegacyRows) + " rows and " + std::to_string(MaxLegacyColumns) +
                                     " columns. It was not saved.");
    }

    // The office keeps no cell for an empty text, yet an assigned cell belongs to the used range
    // (the row after an export's last sample marks the end of the data that way). A formula
    // whose value is the empty text keeps the cell and reads back as "".
    void storeEmptyTexts(const uno::Reference<sheet::XSpreadsheet>& s, const Block& block)
    {
        for (const auto& run : block.emptyRuns()) {
            const OUString emptyText("=\"\"");
            // A run is vertical within one column, so f has run.count rows of one formula each.
            // That takes one call per run.
            uno::Sequence<uno::Sequence<OUString>> f(run.count);
            for (sal_Int32 i = 0; i < run.count; ++i) f.getArray()[i] = uno::Sequence<OUString>(&emptyText, 1);
            // The run's offsets are zero-based within the block. For example, firstRow 5 with
            // run.row 2 gives zero-based row 6, which is sheet row 7.
            const int col = block.firstCol - 1 + run.col, row = block.firstRow - 1 + run.row;
            uno::Reference<sheet::XCellRangeFormula> range(s->getCellRangeByPosition(col, row, col, row + run.count - 1), uno::UNO_QUERY_THROW);
            range->setFormulaArray(f);
        }
    }

    // Reads ahead a block of rows, so an import costs a few calls rather than two per cell.
    void fetch(int row, int col)
    {
        Guarded g(watchdog_, callTimeout_);
        // At least SheetCache::Columns columns are read. The read is wider when the requested
        // column lies beyond them.
        const int lastCol = std::max(col, SheetCache::Columns);
        // At most SheetCache::Rows rows are read from `row` onward. The read stops at the sheet's
        // last row, which is lastRow_ + 1 in one-based terms.
        const int lastRow = std::min(row + SheetCache::Rows - 1, lastRow_ + 1);
        uno::Reference<sheet::XCellRangeData> range(sheetRef()->getCellRangeByPosition(0, row - 1, lastCol - 1, lastRow - 1), uno::UNO_QUERY_THROW);
        const auto data = range->getDataArray();
        // kinds holds one entry per cell, row-major, lastCol entries per row. `at` is the start of
        // the current row.
        const std::vector<int> kinds = numberKinds(range, row, lastRow, lastCol);
        cache_ = SheetCache(row, lastCol);
        size_t at = 0;
        for (const auto& line : data) {
            std::vector<CellValue> cells;
            cells.reserve(size_t(line.getLength()));
            for (sal_Int32 c = 0; c < line.getLength(); ++c) {
                CellValue v = AnyValue(line[c], kinds[at + size_t(c)]);
                // The date and time kinds are taken as a contiguous range from DATE to DATETIME.
                // Their numbers are shifted to count from 30 December 1899.
                if (v.kind >= PELZO_CELL_DATE && v.kind <= PELZO_CELL_DATETIME) v.number += nullDateShift();
                cells.push_back(std::move(v));
            }
            at += size_t(lastCol);
            cache_.addRow(std::move(cells));
        }
    }

    // The kind of number each cell of the block holds, row by row, from the block's ranges of
    // equal format: a few calls per block rather than one per cell.
    std::vector<int> numberKinds(const uno::Reference<sheet::XCellRangeData>& range, int firstRow, int lastRow, int cols)
    {
        // Every cell starts as NUMBER, and only date or time formats overwrite it.
        std::vector<int> kinds(size_t(lastRow - firstRow + 1) * size_t(cols), PELZO_CELL_NUMBER);
        uno::Reference<sheet::XCellFormatRangesSupplier> supplier(range, uno::UNO_QUERY_THROW);
        const uno::Reference<container::XIndexAccess> parts = supplier->getCellFormatRanges();
        for (sal_Int32 i = 0; i < parts->getCount(); ++i) {
            uno::Reference<beans::XPropertySet> props(parts->getByIndex(i), uno::UNO_QUERY_THROW);
            uno::Reference<sheet::XCellRangeAddressable> where(props, uno::UNO_QUERY_THROW);
            sal_Int32 key = 0;
            // If the property gives no value, key stays 0.
            props->getPropertyValue(OUString("NumberFormat")) >>= key;
            const int kind = kindOfFormat(key);
            if (kind == PELZO_CELL_NUMBER) continue;
            const auto a = where->getRangeAddress();
            // Format ranges use sheet-absolute addresses and may reach beyond the block. They are
            // clipped to the block, and rows are rebased by firstRow - 1.
            for (sal_Int32 r = std::max<sal_Int32>(a.StartRow, firstRow - 1); r <= std::min<sal_Int32>(a.EndRow, lastRow - 1); ++r)
                for (sal_Int32 c = std::max<sal_Int32>(a.StartColumn, 0); c <= std::min<sal_Int32>(a.EndColumn, cols - 1); ++c)
                    kinds[size_t(r - (firstRow - 1)) * size_t(cols) + size_t(c)] = kind;
        }
        return kinds;
    }

    uno::Reference<util::XNumberFormatsSupplier> formatsSupplier()
    {
        return uno::Reference<util::XNumberFormatsSupplier>(bookRef(), uno::UNO_QUERY_THROW);
    }

    int kindOfFormat(sal_Int32 key)
    {
        // Kinds are cached per workbook; open() empties the cache. A key that cannot be looked up
        // is cached as NUMBER too.
        if (const auto it = formatKinds_.find(key); it != formatKinds_.end()) return it->second;
        sal_Int16 type = 0;
        try {
            formatsSupplier()->getNumberFormats()->getByKey(key)->getPropertyValue(OUString("Type")) >>= type;
        } catch (const uno::Exception&) {
            type = 0;  // an unknown key: a plain number
        }
        return formatKinds_[key] = KindOfFormatType(type);
    }

    // Days to add to the workbook's date numbers so that they count from 30 December 1899.
    double nullDateShift()
    {
        // The shift is computed once per workbook. If the setting cannot be read, d stays
        // 1899-12-30 and the shift is 0. For example, a NullDate of 1904-01-01 gives a shift of
        // 1462.
        if (!nullDateShift_) {
            util::Date d{30, 12, 1899};
            try {
                formatsSupplier()->getNumberFormatSettings()->getPropertyValue(OUString("NullDate")) >>= d;
            } catch (const uno::Exception&) {
            }
            nullDateShift_ = double(DaysFromCivil(d.Year, d.Month, d.Day) - DaysFromCivil(1899, 12, 30));
        }
        return *nullDateShift_;
    }

    std::string soffice_;
    std::chrono::milliseconds startTimeout_, callTimeout_;
    std::string tempDir_;
    OfficeProcess office_;
    Watchdog watchdog_;
    // Built in create() rather than the constructor.
    std::optional<PrivateProfile> profile_;
    uno::Reference<uno::XComponentContext> local_;
    uno::Reference<uno::XInterface> desktop_;
    uno::Reference<lang::XComponent> book_;
    bool activeBook_ = false;
    uno::Reference<sheet::XSpreadsheet> sheet_;
    // A value of -1 means the sheet size has not been read yet.
    int lastCol_ = -1, lastRow_ = -1;
    SheetBuffer buffer_;
    SheetCache cache_;
    std::map<sal_Int32, int> formatKinds_;
    std::optional<double> nullDateShift_;
};

}  // namespace pelzo::calc

// The handle given to C callers. error stays readable even when app was never made.
struct PelzoCalcApp {
    std::unique_ptr<pelzo::calc::App> app;
    std::string error;
};

namespace {

using pelzo::calc::App;

template <typename F>
int Call(PelzoCalcApp* h, F&& f)
{
    // With no handle or no app, the call returns 1 and leaves the stored error unchanged.
    if (!h || !h->app) return 1;
    // No exception crosses the C boundary. On success the error is cleared and 0 is returned,
    // otherwise 1.
    try {
        f(*h->app);
        h->error.clear();
        return 0;
    } catch (const com::sun::star::uno::Exception& e) {
        h->error = h->app->describe(pelzo::calc::S(e.Message));
    } catch (const std::exception& e) {
        h->error = h->app->describe(e.what());
    }
    // A UNO exception can carry an empty message, and an empty error would tell the caller
    // nothing.
    if (h->error.empty()) h->error = h->app->describe("LibreOffice reported an error without a text.");
    return 1;
}

class SigpipeBlocked {
public:
    SigpipeBlocked()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Blocks SIGPIPE for this thread only. The previous mask is kept in old_ and restored by
        // the destructor.
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t old_;
};

int Create(const PelzoCalcOptions* o, PelzoCalcApp** out)
{
    auto* h = new (std::nothrow) PelzoCalcApp;
    // *out is set even on failure, so the caller can read Error() and must still call Destroy().
    // If the allocation fails, *out is null and Error() answers "no application".
    if (out) *out = h;
    if (!h || !o) return 1;
    try {
        // The bridge's threads start here and keep this signal mask: with SIGPIPE blocked, a write
        // to an office that was just killed fails with EPIPE instead of ending our process.
        SigpipeBlocked blocked;
        // A throw here or in create() leaves h->app set or unset. Only a set app can report a
        // start timeout.
        h->app = std::make_unique<App>(*o);
        h->app->create();
        return 0;
    } catch (const com::sun::star::uno::Exception& e) {
        h->error = pelzo::calc::S(e.Message);
    } catch (const std::exception& e) {
        h->error = e.what();
    }
    if (h->app) h->error = h->app->startFailure(h->error);
    return 1;
}

// Deleting the handle destroys the App, whose destructor ends the office without waiting.
void Destroy(PelzoCalcApp* h) { delete h; }

const char* Error(const PelzoCalcApp* h) { return h ? h->error.c_str() : "no application"; }

// The entries must follow PelzoCalcApi's field order, because the table is filled by aggregate
// initialization. A null text or path is passed on as "".
const PelzoCalcApi kApi = {
    PELZO_CALC_API_VERSION,
    Create,
    Destroy,
    Error,
    [](PelzoCalcApp* h, int v) { return Call(h, [&](App& a) { a.setVisible(v); }); },
    [](PelzoCalcApp* h, const char* p) { return Call(h, [&](App& a) { a.open(p ? p : ""); }); },
    [](PelzoCalcApp* h) { return Call(h, [&](App& a) { a.activeWorkBook(); }); },
    [](PelzoCalcApp* h) { return Call(h, [&](App& a) { a.activeSheet(); }); },
    [](PelzoCalcApp* h, int* n) { return Call(h, [&](App& a) { *n = a.usedRowCount(); }); },
    [](PelzoCalcApp* h, int r, const char* t) { return Call(h, [&](App& a) { a.setRow(r, t ? t : ""); }); },
    [](PelzoCalcApp* h, int r, int c, const char* t) { return Call(h, [&](App& a) { a.setCell(r, c, t ? t : ""); }); },
    [](PelzoCalcApp* h, int r, int c, PelzoCalcValue* v) {
        return Call(h, [&](App& a) {
            // The text pointer points into App::value. It stays valid until the next cell read on
            // this handle, or until Destroy().
            const pelzo::calc::CellValue& cell = a.cell(r, c);
            *v = PelzoCalcValue{cell.kind, cell.number, cell.text.c_str()};
        });
    },
    [](PelzoCalcApp* h) { return Call(h, [&](App& a) { a.save(); }); },
    [](PelzoCalcApp* h) { return Call(h, [&](App& a) { a.close(); }); },
    [](PelzoCalcApp* h) { return Call(h, [&](App& a) { a.quit(); }); },
};

}  // namespace

// The exported C entry point. The table is static, so the returned pointer stays valid while the
// library is loaded.
extern "C" __attribute__((visibility("default"))) const PelzoCalcApi* pelzo_calc_api(void) { return &kApi; }
