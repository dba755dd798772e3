// Runs a program of ours to its end, as a user's shell would, for tests that check what it
// prints and how it exits.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace pelzo::test {

struct ProcessRun {
    int status = -1;  // exit status; -1 when it crashed or was stopped after the time limit
    QByteArray out, err;
    QString errText() const { return QString::fromUtf8(err); }
    QString outText() const { return QString::fromUtf8(out); }
};

// `cwd` empty: this process's folder.
ProcessRun RunProcess(const QString& program, const QStringList& args, const QString& cwd = {},
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), int limitMs = 30000);

// Runs another maker's tool (an office, a converter) to its end: what it printed, output and
// errors together. A tool still running after `limitMs` is stopped and the test fails.
QByteArray RunTool(const QString& program, const QStringList& args, int limitMs = 120000);

// A free loopback port for a server a test starts (a broker, a database), below the range the
// kernel hands out to clients: a client's own port can then never take the server's port while
// the server is stopped and started again. The same rule as the scripts' broker_ports.
int ServerPort();

}  // namespace pelzo::test
