/*
 * Test doubles for the dialog and pause seams. Each call is recorded in a public field, logged as
 * a line when a Log was given, and answered from a queue the test fills. An empty queue gives a
 * default answer, and for the optional answers that means cancelled.
 */
#include "tests/support/testseams.h"

#include <numeric>

namespace pelzo::test {

namespace {

// Pops the front answer, or returns T{} when none is left; for the std::optional queues that is
// std::nullopt.
template <typename T>
T Next(std::deque<T>& q)
{
    if (q.empty()) return T{};
    T v = q.front();
    q.pop_front();
    return v;
}

}  // namespace

void ScriptedDialogs::log(const QString& line)
{
    if (log_) log_->push_back(line);
}

int ScriptedDialogs::message(const Message& m)
{
    shown.push_back(m);
    log(QStringLiteral("message ") + m.text);
    if (!answers.empty()) return Next(answers);
    // A box with both Yes and No answers Yes; a box with none of the four buttons answers Ok.
    for (int b : {Ok, Yes, Cancel, No})
        if (m.buttons & b) return b;
    return Ok;
}

std::optional<QString> ScriptedDialogs::openFile(const QString& filter)
{
    openFilters.push_back(filter);
    log(QStringLiteral("open dialog"));
    return Next(openAnswers);
}

std::optional<QStringList> ScriptedDialogs::openFiles(const QString& filter)
{
    openFilters.push_back(filter);
    log(QStringLiteral("open dialog"));
    return Next(openFilesAnswers);
}

std::optional<SaveChoice> ScriptedDialogs::saveFile(const QString& filter)
{
    saveFilters.push_back(filter);
    log(QStringLiteral("save dialog"));
    // The hook runs before the answer is taken, so it can still push to saveAnswers.
    if (onSaveDialog) onSaveDialog();
    return Next(saveAnswers);
}

std::optional<QString> ScriptedDialogs::saveOwnFile(const QString& nameFilter, const QString&)
{
    // Shares saveFile's recording, log line, hook and answers; the initial name is ignored.
    const std::optional<SaveChoice> choice = saveFile(nameFilter);
    if (!choice) return std::nullopt;
    return choice->path;
}

std::optional<QString> ScriptedDialogs::pickFolder()
{
    log(QStringLiteral("folder dialog"));
    return Next(folderAnswers);
}

std::optional<Rgb> ScriptedDialogs::pickColor(Rgb initial)
{
    pickerOpenedOn.push_back(initial);
    return Next(colorAnswers);
}

void ScriptedDialogs::withProgress(ProgressKind kind, const std::function<void()>& work)
{
    progress.push_back(kind);
    log(QStringLiteral("progress %1 begin").arg(int(kind)));
    // progressDepth lets a test see, from inside work, that a progress display is open.
    ++progressDepth;
    work();
    --progressDepth;
    log(QStringLiteral("progress %1 end").arg(int(kind)));
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Message& m : shown) out << m.text;
    return out;
}

void RecordingPause::pause(int ms)
{
    pauses.push_back(ms);
    if (log_) log_->push_back(QStringLiteral("pause %1").arg(ms));
}

// Starting from 0LL makes the sum a long long.
long long RecordingPause::total() const { return std::accumulate(pauses.begin(), pauses.end(), 0LL); }

}  // namespace pelzo::test
