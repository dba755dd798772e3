// Text files: the input is the file. It is read into the views as the open command does; a file
// that loads is written out again and must load back to the same rows and statistics.
#include "fuzz/fuzzcore.h"
#include "core/views.h"

#include "files/text.h"

using namespace pelzo;
using namespace pelzo::fuzz;

namespace {

void CheckViews(const FuzzCore& f)
{
    const MainState& st = f.st;
    FUZZ_CHECK(st.Series_rec.count() == st.Series_max.count());
    FUZZ_CHECK(st.Series_rec.count() == st.Series_min.count());
    FUZZ_CHECK(int64_t(st.SampleCount) < int64_t(st.Grid.rowCount()));
    if (st.Series_rec.count() > 0) FUZZ_CHECK(st.Samples.max() >= st.Samples.min());
    // A row holds a value only when it is complete: never more values than rows counted.
    FUZZ_CHECK(st.Series_rec.count() <= st.SampleCount);
    // Every sample sits in a table row of its own, in order, the last one in row SampleCount.
    for (size_t k = 1; k < st.Samples.count(); ++k) FUZZ_CHECK(st.Samples.rowOf(k) > st.Samples.rowOf(k - 1));
    if (!st.Samples.empty()) FUZZ_CHECK(st.Samples.rowOf(st.Samples.count() - 1) == st.SampleCount);
    FUZZ_CHECK(f.dialogs.shown.size() <= 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzCore f;
    ClearViews(f.st);
    const QString path = ScratchFile(QStringLiteral("input.txt"), std::span<const uint8_t>(data, size));
    const bool ok = ReadTextFile(f.core, path);
    CheckViews(f);
    FUZZ_CHECK(ok == f.dialogs.shown.empty());
    if (!ok) return 0;

    const QByteArray written = TextFileBytes(f.st);
    FuzzCore back;
    ClearViews(back.st);
    FUZZ_CHECK(ParseTextFile(back.core, written));
    CheckViews(back);
    FUZZ_CHECK(back.st.SampleCount == f.st.SampleCount);
    FUZZ_CHECK(back.st.Series_rec.values() == f.st.Series_rec.values());
    FUZZ_CHECK(back.st.Samples.max() == f.st.Samples.max() && back.st.Samples.min() == f.st.Samples.min());
    return 0;
}
