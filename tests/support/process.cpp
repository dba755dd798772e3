#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace pelzo::test {

ProcessRun RunProcess(const QString& program, const QStringList& args, const QString& cwd,
                      const QProcessEnvironment& env, int limitMs)
{
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray RunTool(const QString& program, const QStringList& args, int limitMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " timed out";
    }
    return p.readAll();
}

}  // namespace pelzo::test
