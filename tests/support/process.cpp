/*
 * Runs outside programs for tests and picks a loopback port for test servers. RunProcess keeps
 * standard output and errors apart, and reports a crash or a timeout as status -1 with nothing
 * captured. RunTool merges both channels and records a test failure on a timeout. ServerPort tries
 * random ports by binding a socket to each and closing it again.
 */
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelzo::test {

ProcessRun RunProcess(const QString& program, const QStringList& args, const QString& cwd,
                      const QProcessEnvironment& env, int limitMs)
{
    QProcess p;
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    // A start that fails also ends up here, since waitForFinished then returns false, so r keeps
    // status -1 and empty output.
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

int ServerPort()
{
    for (;;) {
        // bounded(12000) gives 0 to 11999, so ports run from 20000 to 31999.
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0) return port;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
}

}  // namespace pelzo::test
