// virtual-meter: runs a command with the virtual meter plugged in.
#include "vmeter/preload.h"
#include "vmeter/sanitizer_defaults.h"
#include "vmeter/virtualmeter.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The host's own environment, which PlanChild copies into the command's environment.
extern char** environ;

PELZO_ASAN_DEFAULTS

namespace {

using pelzo::vmeter::VirtualMeter;

// Also the status when the meter cannot be set up, such as with an unreadable card image or levels
// file.
constexpr int UsageStatus = 2;
// The status of a command that cannot be executed, as shells use it.
constexpr int CannotRunStatus = 127;

constexpr const char* Usage = R"(Usage: virtual-meter [OPTION...] -- COMMAND [ARG...]
Runs COMMAND with a virtual sound level meter (USB 16c0:05dc) plugged in, so that the real
libusb 0.1 in COMMAND finds and talks to it. The meter sits at /dev/bus/usb/001/002 beside the
root hub 001/001; the command sees it through the umockdev preload (LD_PRELOAD, UMOCKDEV_DIR).

Options:
  --card IMAGE       put the card image file IMAGE in the meter (default: no card). Sector
                     reads and writes (requests 81, 83, 80) go to the file; settings bit 6 is
                     set while a card is in.
  --setup BYTE       the meter's settings byte at start (decimal or 0x.., default 0): range
                     in bits 0-2, C weighting bit 3, SLOW bit 4, max hold bit 5. Bit 6 always
                     tells whether a card is in, whatever is set or written.
  --levels FILE      levels in dB, one per line (e.g. 59.8), one per reading (request 4), the
                     last one repeated. Default: a gentle random walk around 55 dB.
  --trace FILE       write one line per control transfer, in order:
                       <type> <request> <wValue> <wIndex> <wLength> <data>
                     type two hex digits, request decimal, wValue and wIndex four hex digits,
                     wLength decimal, data the lower-case hex of the bytes that crossed the
                     wire (OUT: sent, IN: answered), or - when none. A transfer the meter
                     stalls (an unknown request, a bad field, --fail-request) is traced with
                     data -. Transfers to an unplugged meter never reach it and are not
                     traced. Each line is on disk before the command gets its answer.
                     Example: c0 4 0001 0000 4 2a2d0000
  --fail-request N   the N-th control transfer (counted from 1, as traced) fails with EPIPE.
                     May be given more than once.
  --unplug-after N   the meter is unplugged right after answering the N-th transfer; open
                     handles then get ENODEV.
  --control FIFO     read commands from the named pipe FIFO (made when missing), one a line:
                       unplug        pull the meter out
                       plug          plug it in again (under a new device number)
                       card IMAGE    put in the card image IMAGE
                       nocard        take the card out
  --help             show this text.

The meter answers vendor requests 2 (settings byte), 3 (write settings byte from wValue),
4 (reading: 4 bytes, the reading word and two zero bytes), 5 (clock, BCD), 80 (move up to
128 bytes of its 512-byte sector buffer at offset wIndex), 81 (select sector) and 83 (op 0
loads, op 1 stores the sector; bits 8-31 from this request, bits 0-7 from the last 81).
Anything else is stalled (EPIPE).

COMMAND runs in its own process group and inherits standard input and output; SIGINT, SIGTERM
and SIGHUP are passed on to the group. When COMMAND ends, whatever it left in its group gets
SIGTERM; should virtual-meter itself be killed, COMMAND gets SIGTERM. The exit status is
COMMAND's (128 + signal when a signal ended it), 127 when it cannot be run, 2 for a usage error.
)";

// unplugAfter 0 means no unplug, and failRequests may hold repeats. After parsing, command holds
// COMMAND and its arguments and is never empty.
struct Options {
    std::optional<std::string> card;
    uint8_t setup = 0;
    std::optional<std::string> levels;
    std::optional<std::string> trace;
    std::vector<unsigned> failRequests;
    unsigned unplugAfter = 0;
    std::optional<std::string> control;
    std::vector<std::string> command;
};

[[noreturn]] void UsageError(const std::string& message)
{
    std::fprintf(stderr, "virtual-meter: %s\nTry 'virtual-meter --help'.\n", message.c_str());
    std::exit(UsageStatus);
}

// Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x0b" gives 11. Empty text, trailing
// characters, an out-of-range value or a leading minus each end in a usage error; strtoul would
// otherwise wrap a leading minus to a huge value. For example, --setup 256 fails against the
// maximum of 255.
unsigned long ParseNumber(const std::string& option, const std::string& text, unsigned long min, unsigned long max)
{
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-' || v < min || v > max)
        UsageError(option + ": not a number from " + std::to_string(min) + " to " + std::to_string(max) + ": '" + text + "'");
    return v;
}

Options ParseOptions(int argc, char** argv)
{
    // The long-only codes start at 256, so they never equal a short option letter, or the ':' and
    // '?' that getopt_long returns.
    enum : int { Card = 256, Setup, Levels, Trace, FailRequest, UnplugAfter, Control };
    static const option Long[] = {
        {"card", required_argument, nullptr, Card},
        {"setup", required_argument, nullptr, Setup},
        {"levels", required_argument, nullptr, Levels},
        {"trace", required_argument, nullptr, Trace},
        {"fail-request", required_argument, nullptr, FailRequest},
        {"unplug-after", required_argument, nullptr, UnplugAfter},
        {"control", required_argument, nullptr, Control},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Options o;
    opterr = 0;  // the messages are ours
    // "+": the options end at the first word that is none, so the command keeps its own options.
    for (int c; (c = getopt_long(argc, argv, "+:h", Long, nullptr)) != -1;) {
        // The word getopt_long took last, used to name the option in messages.
        const std::string option = argv[optind - 1];
        switch (c) {
        case Card: o.card = optarg; break;
        case Setup: o.setup = uint8_t(ParseNumber(option, optarg, 0, 255)); break;
        case Levels: o.levels = optarg; break;
        case Trace: o.trace = optarg; break;
        case FailRequest: o.failRequests.push_back(unsigned(ParseNumber(option, optarg, 1, 1u << 31))); break;
        case UnplugAfter: o.unplugAfter = unsigned(ParseNumber(option, optarg, 1, 1u << 31)); break;
        case Control: o.control = optarg; break;
        case 'h':
            std::fputs(Usage, stdout);
            std::exit(0);
        // The ':' at the head of the option string makes a missing value come back as ':' rather
        // than '?'.
        case ':': UsageError(option + " needs a value");
        default: UsageError("unknown option '" + option + "'");
        }
    }
    // The command stands after "--", which getopt_long has taken.
    if (optind < argc && std::string(argv[optind - 1]) != "--") UsageError("unknown option '" + std::string(argv[optind]) + "'");
    for (int i = optind; i < argc; ++i) o.command.emplace_back(argv[i]);
    if (o.command.empty()) UsageError("no COMMAND given (put it after --)");
    return o;
}

// Reads one level per non-blank line, counting lines from 1 with blank ones included, and allows
// trailing spaces, tabs and CR. A file holding 59.8 and then loud fails at FILE:2. Infinite and
// NaN values are refused, and an unreadable file throws with the system's message.
std::vector<double> ReadLevels(const std::string& path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": " + std::strerror(errno));
    std::vector<double> levels;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        char* end = nullptr;
        const double v = std::strtod(line.c_str(), &end);
        while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
        if (end == line.c_str() || *end != '\0' || !std::isfinite(v))
            throw std::runtime_error(path + ":" + std::to_string(n) + ": not a level in dB: '" + line + "'");
        levels.push_back(v);
    }
    return levels;
}

// Any throw here, for example from a missing card image, reaches main and ends the run with status
// 2.
void Configure(VirtualMeter& meter, const Options& o)
{
    meter.setSettings(o.setup);
    if (o.card) meter.attachCard(*o.card);
    if (o.levels) meter.setLevels(ReadLevels(*o.levels));
    if (o.trace) meter.setTraceFile(*o.trace);
    for (unsigned n : o.failRequests) meter.failTransfer(n);
    if (o.unplugAfter) meter.unplugAfter(o.unplugAfter);
}

// ---- the command ----

// argv and environment are made before fork: the host has threads, the child may only exec.
struct ChildPlan {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

bool HasPreload(const std::string& ldPreload) { return ldPreload.find("libumockdev-preload.so") != std::string::npos; }

// Copies the host's environment except for two variables. LD_PRELOAD is kept aside, and
// UMOCKDEV_DIR is replaced by the meter's root directory. With LD_PRELOAD=libm.so.6, the command
// gets libm.so.6, a colon, then PreloadLibrary.
ChildPlan PlanChild(const std::vector<std::string>& command, const std::string& root)
{
    ChildPlan p;
    p.args = command;
    std::string preload;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        // rfind from 0 is a prefix test, and 11 is the length of "LD_PRELOAD=".
        if (kv.rfind("LD_PRELOAD=", 0) == 0) preload = kv.substr(11);
        else if (kv.rfind("UMOCKDEV_DIR=", 0) != 0) p.env.push_back(kv);
    }
    // Append to what the user preloads; add ours only if it is not there yet.
    if (!HasPreload(preload))
        preload = preload.empty() ? pelzo::vmeter::PreloadLibrary : preload + ":" + pelzo::vmeter::PreloadLibrary;
    p.env.push_back("LD_PRELOAD=" + preload);
    p.env.push_back("UMOCKDEV_DIR=" + root);
    // The pointers are taken only after the last push_back, since a growing vector moves its
    // strings, and a short string moves its bytes along with it.
    for (auto& a : p.args) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (auto& e : p.env) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    return p;
}

// Starts the command in its own process group. Returns its pid, or -1 with errno set when it
// could not be executed (reported back through a close-on-exec pipe).
pid_t StartChild(ChildPlan& plan)
{
    // The write end is close-on-exec. A successful exec closes it, so the parent reads end of
    // file; a failed exec sends errno through it.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    // Taken before fork, for the child's check of its parent below.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // Should the host be killed outright, the command must not run on without its meter.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the host died before prctl, no signal would ever come; a different parent shows
        // this, and the child gives up.
        if (::getppid() != parent) ::_exit(CannotRunStatus);
        // A blocked signal mask and ignored signals survive exec, so the command starts with no
        // signal blocked and every one on default handling.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
        ::execvpe(plan.argv[0], plan.argv.data(), plan.envp.data());
        // Saved at once, before another call can change errno.
        const int e = errno;
        (void)!::write(pipefd[1], &e, sizeof e);
        ::_exit(CannotRunStatus);
    }
    ::setpgid(pid, pid);  // also here, so a signal right after fork finds the group
    ::close(pipefd[1]);
    int childErrno = 0;
    ssize_t n;
    // Blocks until the child has executed or failed; a read cut short by a signal is retried.
    do n = ::read(pipefd[0], &childErrno, sizeof childErrno);
    while (n < 0 && errno == EINTR);
    ::close(pipefd[0]);
    // A whole errno means exec failed. The child, which exits with 127, is reaped, and its errno
    // is handed to the caller.
    if (n == ssize_t(sizeof childErrno)) {
        ::waitpid(pid, nullptr, 0);
        errno = childErrno;
        return -1;
    }
    return pid;
}

// Shell-style status: the exit code as it is, 128 + signal for a killed command (SIGTERM gives
// 143), and 1 for anything else.
int ExitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return 1;
}

// ---- the control pipe ----

class ControlPipe {
public:
    // Uses an existing named pipe or makes one with mode 0600; any other kind of file at the path
    // is refused.
    ControlPipe(const std::string& path, VirtualMeter& meter) : meter_(meter)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || ::mkfifo(path.c_str(), 0600) != 0)
                throw std::runtime_error(path + ": " + std::strerror(errno));
        } else if (!S_ISFIFO(st.st_mode)) {
            throw std::runtime_error(path + ": not a named pipe");
        }
        // The read end is opened first and without blocking, because a nonblocking write-only open
        // of a named pipe fails with ENXIO while no reader has it open.
        readFd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Our own writer end keeps the pipe from reporting end-of-file between writers.
        if (readFd_ >= 0) keepFd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (readFd_ < 0 || keepFd_ < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
        // The source sits on the default main context, which RunCommand's loop runs, so commands
        // are carried out inside that loop.
        source_ = g_unix_fd_add(readFd_, G_IO_IN, &ControlPipe::onReadable, this);
    }
    ~ControlPipe()
    {
        // The source is removed before the descriptor it watches is closed.
        g_source_remove(source_);
        ::close(keepFd_);
        ::close(readFd_);
    }
    ControlPipe(const ControlPipe&) = delete;
    ControlPipe& operator=(const ControlPipe&) = delete;

private:
    static gboolean onReadable(gint, GIOCondition, gpointer self)
    {
        static_cast<ControlPipe*>(self)->drain();
        return G_SOURCE_CONTINUE;
    }

    // Reads until the nonblocking pipe has nothing more, then runs each complete line. A line
    // still missing its newline waits in pending_ for the next call. So "card X\nunplug\n" runs
    // two commands, in order.
    void drain()
    {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(readFd_, buf, sizeof buf)) > 0) pending_.append(buf, std::size_t(n));
        std::size_t nl;
        while ((nl = pending_.find('\n')) != std::string::npos) {
            execute(pending_.substr(0, nl));
            pending_.erase(0, nl + 1);
        }
    }

    // Trailing CR, spaces and tabs are trimmed, and an empty line is ignored; the image path after
    // "card " is taken as written.
    void execute(std::string line)
    {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // A failing command, such as one naming a card image that cannot be read, is reported on
        // standard error, and the run goes on.
        try {
            if (line == "unplug") meter_.unplug();
            else if (line == "plug") meter_.plug();
            else if (line == "nocard") meter_.detachCard();
            else if (line.rfind("card ", 0) == 0) meter_.attachCard(line.substr(5));
            else if (!line.empty()) std::fprintf(stderr, "virtual-meter: unknown control command '%s'\n", line.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "virtual-meter: %s: %s\n", line.c_str(), e.what());
        }
    }

    VirtualMeter& meter_;
    int readFd_ = -1;
    int keepFd_ = -1;
    guint source_ = 0;
    std::string pending_;
};

// ---- the run ----

struct Run {
    // Shared by the signal callbacks and the child watch. child stays -1 until the command runs,
    // and status holds its shell-style exit status.
    GMainLoop* loop = nullptr;
    pid_t child = -1;
    int status = 0;
};

gboolean ForwardSignal(gpointer data, int sig)
{
    auto* run = static_cast<Run*>(data);
    // The command leads its own group, so the negative pid reaches it and everything it started
    // there. Before the command runs, nothing is sent.
    if (run->child > 0) ::kill(-run->child, sig);
    // Stays installed, so each later signal is forwarded too.
    return G_SOURCE_CONTINUE;
}

gboolean OnSigint(gpointer data) { return ForwardSignal(data, SIGINT); }
gboolean OnSigterm(gpointer data) { return ForwardSignal(data, SIGTERM); }
gboolean OnSighup(gpointer data) { return ForwardSignal(data, SIGHUP); }

void OnChildExit(GPid, gint waitStatus, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    run->status = ExitStatusOf(waitStatus);
    // Ending the loop returns control to RunCommand, which then signals the rest of the group.
    g_main_loop_quit(run->loop);
}

int RunCommand(VirtualMeter& meter, const Options& o)
{
    // Made on the default context; the unique_ptr unrefs it on every return.
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE), &g_main_loop_unref);
    Run run{loop.get()};
    // Installed before the command starts, so from then on these signals are forwarded instead of
    // ending virtual-meter.
    const guint signalSources[] = {g_unix_signal_add(SIGINT, OnSigint, &run), g_unix_signal_add(SIGTERM, OnSigterm, &run),
                                   g_unix_signal_add(SIGHUP, OnSighup, &run)};
    std::optional<ControlPipe> control;
    // Made before the command starts, so the named pipe exists by the time the command runs.
    if (o.control) control.emplace(*o.control, meter);

    // The meter's root directory becomes the command's UMOCKDEV_DIR.
    ChildPlan plan = PlanChild(o.command, meter.rootDir());
    run.child = StartChild(plan);
    if (run.child < 0) {
        std::fprintf(stderr, "virtual-meter: cannot run %s: %s\n", o.command[0].c_str(), std::strerror(errno));
        // Covers a failed pipe or fork as well as a failed exec.
        run.status = CannotRunStatus;
    } else {
        // glib reaps the command and calls OnChildExit with its wait status.
        g_child_watch_add(run.child, OnChildExit, &run);
        g_main_loop_run(loop.get());
        // Whatever the command left behind in its group must not outlive the testbed.
        ::kill(-run.child, SIGTERM);
    }
    for (guint s : signalSources) g_source_remove(s);
    return run.status;
}

}  // namespace

int main(int argc, char** argv)
{
    // Usage errors and --help exit here, before any meter exists.
    const Options options = ParseOptions(argc, argv);
    pelzo::vmeter::EnsurePreloaded(argv);
    try {
        VirtualMeter meter;
        Configure(meter, options);
        return RunCommand(meter, options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "virtual-meter: %s\n", e.what());
        // Errors in setting up the meter share the usage status 2.
        return UsageStatus;
    }
}
