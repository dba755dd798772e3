// The virtual-meter program from the outside: a libusb 0.1 client under it, the trace file byte
// for byte, the control pipe, signals and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Paths of the program under test and of its libusb 0.1 client, set at build time.
const std::string VirtualMeterBin = VMETER_BIN;
const std::string ClientBin = VMETER_CLIENT_BIN;

// A started process with its standard output on a pipe; never outlives the test.
class Process {
public:
    // Starts args[0] by its path, with no PATH search, and adds the env entries to the inherited
    // environment. Its standard output goes to a pipe, which line() and rest() read.
    explicit Process(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        int fds[2];
        // Close-on-exec keeps the pipe out of other children. dup2 clears the flag on the copy at
        // fd 1, so the child's standard output survives exec.
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        // In the child; a failed exec ends it with status 126.
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
            ::execv(argv[0], argv.data());
            ::_exit(126);
        }
        ::close(fds[1]);
        // With the parent's write end closed, a read sees end of file once the child, and whatever
        // inherited its output, has closed it.
        out_ = fds[0];
    }
    ~Process()
    {
        // Only a process not yet reaped is signalled. SIGKILL follows if SIGTERM has not ended it
        // within 3 seconds.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGTERM);  // forwarded to the command
            if (wait(std::chrono::seconds(3)) < 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        ::close(out_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // The next line of output, or "<timeout>" / "<eof>".
    std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // Partial data waits in buffer_ across calls, and only complete lines are returned,
        // without their newline.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "<timeout>";
            pollfd p{out_, POLLIN, 0};
            // A timeout or an interrupted poll loops back, where the time left is checked again.
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char buf[1024];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return "<eof>";
            buffer_.append(buf, std::size_t(n));
        }
    }

    // All remaining output, to the end (before the process is reaped).
    std::string rest(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        std::string all;
        // Each line gets its own timeout, so the whole read can take longer than one timeout.
        for (std::string l; (l = line(timeout)) != "<eof>" && l != "<timeout>";) all += l + "\n";
        return all;
    }

    // Exit status (as a shell reports it), or -1 on timeout.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        // Polls with WNOHANG every 10 ms instead of blocking, so a hung process costs at most the
        // timeout.
        while (std::chrono::steady_clock::now() < end) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                // A child killed by SIGTERM (15) gives 143, as a shell reports it.
                return 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/vmeter-e2e-XXXXXX";
        // mkdtemp fills in the XXXXXX of this writable local array in place.
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string Slurp(const std::string& path)
{
    // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Builds "virtual-meter OPTIONS -- client STEPS", so the client's words stay out of
// virtual-meter's option parsing.
std::vector<std::string> Args(std::vector<std::string> options, std::vector<std::string> clientSteps)
{
    std::vector<std::string> a{VirtualMeterBin};
    a.insert(a.end(), options.begin(), options.end());
    a.push_back("--");
    a.push_back(ClientBin);
    a.insert(a.end(), clientSteps.begin(), clientSteps.end());
    return a;
}

// The blank line in the levels file is skipped, which leaves 59.8 and 100.0. The second reading
// and the 2-byte third one both give the last level again. The unknown request 9 stalls (-32) and
// is traced with data -. An OUT transfer's trace line carries the bytes sent, where the client
// shows -. Request 3 takes 29 from wValue and answers 29. The client's exit=3 comes back as the
// status of virtual-meter.
TEST(VirtualMeterProgram, TracesEveryTransferAndPassesOnTheExitStatus)
{
    TempDir dir;
    Spit(dir.file("levels"), "59.8\n\n100.0\n");
    Process p(Args({"--setup", "0x0b", "--levels", dir.file("levels"), "--trace", dir.file("trace")},
                   {"c0,2,0001,0000,1", "c0,4,0001,0000,4", "c0,4,0001,0000,4", "c0,4,0001,0000,2", "40,5,2400,0703,0",
                    "40,5,1401,0905,0", "40,81,2345,0001,4,45230100", "c0,9,0000,0000,1", "c0,3,0029,0000,1", "exit=3"}));
    EXPECT_EQ(p.rest(), "1 0b\n"
                        "4 2a2d0000\n"
                        "4 bc2e0000\n"
                        "2 bc2e\n"
                        "0 -\n"
                        "0 -\n"
                        "4 -\n"
                        "-32 -\n"
                        "1 29\n");
    EXPECT_EQ(p.wait(), 3);
    EXPECT_EQ(Slurp(dir.file("trace")), "c0 2 0001 0000 1 0b\n"
                                        "c0 4 0001 0000 4 2a2d0000\n"
                                        "c0 4 0001 0000 4 bc2e0000\n"
                                        "c0 4 0001 0000 2 bc2e\n"
                                        "40 5 2400 0703 0 -\n"
                                        "40 5 1401 0905 0 -\n"
                                        "40 81 2345 0001 4 45230100\n"
                                        "c0 9 0000 0000 1 -\n"
                                        "c0 3 0029 0000 1 29\n");
}

// The card image has four 512-byte sectors, and sector 1 holds the bytes 0, 1, 2 and so on; the
// settings byte shows 40 because a card is in. Transfer 2 is made to fail and is traced with data
// -. Transfers 3 and 4 select and load sector 1, and transfer 5 reads 8 bytes at offset 4, giving
// 04 to 0b. The meter is then unplugged, so transfers 6 and 7 get -19 and are not traced.
TEST(VirtualMeterProgram, CardFailureAndUnplugAfter)
{
    TempDir dir;
    std::string image(4 * 512, '\0');
    for (std::size_t i = 0; i < 512; ++i) image[512 + i] = char(i & 0xFF);
    Spit(dir.file("card.img"), image);
    Process p(Args({"--card", dir.file("card.img"), "--fail-request", "2", "--unplug-after", "5", "--trace", dir.file("trace")},
                   {"c0,2,0001,0000,1", "40,81,0001,0000,4,01000000", "40,81,0001,0000,4,01000000",
                    "40,83,0000,0000,4,00000000", "c0,80,0800,0004,8", "c0,80,0800,0004,8", "c0,2,0001,0000,1"}));
    EXPECT_EQ(p.rest(), "1 40\n"
                        "-32 -\n"
                        "4 -\n"
                        "4 -\n"
                        "8 0405060708090a0b\n"
                        "-19 -\n"
                        "-19 -\n");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(Slurp(dir.file("trace")), "c0 2 0001 0000 1 40\n"
                                        "40 81 0001 0000 4 -\n"
                                        "40 81 0001 0000 4 01000000\n"
                                        "40 83 0000 0000 4 00000000\n"
                                        "c0 80 0800 0004 8 0405060708090a0b\n");
}

TEST(VirtualMeterProgram, ControlPipeUnplugsPlugsAndChangesTheCard)
{
    TempDir dir;
    Spit(dir.file("card.img"), std::string(1024, '\0'));
    const std::string fifo = dir.file("control");  // made by the program
    Process p(Args({"--control", fifo, "--trace", dir.file("trace")},
                   {"c0,2,0001,0000,1", "until-gone", "until-found", "c0,2,0001,0000,1", "until-gone", "until-found",
                    "c0,2,0001,0000,1"}));
    // The program makes the pipe before it starts the client, so once the client's first line is
    // out, the pipe exists.
    ASSERT_EQ(p.line(), "1 00");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The program keeps the read end open for the whole run, so each open here finds a reader at
    // once.
    auto send = [&](const std::string& text) {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
    };
    send("card " + dir.file("card.img") + "\nunplug\n");
    EXPECT_EQ(p.line(), "gone");
    send("plug\n");
    EXPECT_EQ(p.line(), "found");
    EXPECT_EQ(p.line(), "1 40");
    // bogus is reported on standard error and skipped; nocard takes the card out, so the next
    // settings byte is 00 again.
    send("nocard\nbogus\nunplug\n");
    EXPECT_EQ(p.line(), "gone");
    send("plug\n");
    EXPECT_EQ(p.line(), "found");
    EXPECT_EQ(p.line(), "1 00");
    EXPECT_EQ(p.rest(), "");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(Slurp(dir.file("trace")), "c0 2 0001 0000 1 00\nc0 2 0001 0000 1 40\nc0 2 0001 0000 1 00\n");
}

TEST(VirtualMeterProgram, TermIsPassedToTheCommandsGroup)
{
    Process p(Args({}, {"pid", "sleep=30000"}));
    const std::string pidText = p.line();
    // Checks that the line begins with a digit, so a line such as <timeout> fails here rather than
    // in stoi.
    ASSERT_NE(pidText.find_first_not_of("0123456789"), 0u) << pidText;
    const pid_t client = pid_t(std::stoi(pidText));
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    // virtual-meter forwards SIGTERM to the client's group, and passes the client's death by
    // SIGTERM on as 128 + 15.
    EXPECT_EQ(p.wait(std::chrono::seconds(10)), 128 + SIGTERM);
    // ESRCH also rules out a zombie, so virtual-meter has reaped the client.
    EXPECT_EQ(::kill(client, 0), -1);  // gone, and reaped
    EXPECT_EQ(errno, ESRCH);
}

TEST(VirtualMeterProgram, CommandSeesThePreloadAppendedAndTheTestbed)
{
    // The LD_PRELOAD given here must be kept beside the preload library that virtual-meter adds.
    // The listing shows the root hub 001 and the meter 002 in the testbed.
    Process p({VirtualMeterBin, "--", "/bin/sh", "-c", "echo \"$LD_PRELOAD\"; test -n \"$UMOCKDEV_DIR\" && ls /dev/bus/usb/001"},
              {"LD_PRELOAD=libm.so.6"});
    const std::string preload = p.line();
    EXPECT_NE(preload.find("libumockdev-preload.so.0"), std::string::npos) << preload;
    EXPECT_NE(preload.find("libm.so.6"), std::string::npos) << preload;
    EXPECT_EQ(p.rest(), "001\n002\n");
    EXPECT_EQ(p.wait(), 0);
}

TEST(VirtualMeterProgram, UsageAndStartErrors)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 covers usage errors and files that cannot be read, 127 covers a command that cannot
    // be run, and otherwise the command's own status is passed on, so /bin/false gives 1.
    // --setup=7 shows that the name=value form is accepted. A setup of 256 and a --fail-request of
    // 0 fall outside their allowed ranges.
    const Case cases[] = {
        {{VirtualMeterBin}, 2},
        {{VirtualMeterBin, "--bogus", "--", "/bin/true"}, 2},
        {{VirtualMeterBin, "--setup", "256", "--", "/bin/true"}, 2},
        {{VirtualMeterBin, "--fail-request", "0", "--", "/bin/true"}, 2},
        {{VirtualMeterBin, "--levels", "/nonexistent/levels", "--", "/bin/true"}, 2},
        {{VirtualMeterBin, "--card", "/nonexistent/card.img", "--", "/bin/true"}, 2},
        {{VirtualMeterBin, "--", "/nonexistent/command"}, 127},
        {{VirtualMeterBin, "--", "/bin/false"}, 1},
        {{VirtualMeterBin, "--setup=7", "--", "/bin/true"}, 0},
        {{VirtualMeterBin, "/bin/true"}, 2},                   // the command stands after --
        {{VirtualMeterBin, "--card", "x.img", "/bin/true"}, 2},
        {{VirtualMeterBin, "--trace"}, 2},                     // an option without its value
    };
    // SCOPED_TRACE names each case by its last argument, and the output is read to its end before
    // the status is taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Process p(c.args);
        p.rest();
        EXPECT_EQ(p.wait(), c.status);
    }
    Process help({VirtualMeterBin, "--help"});
    const std::string text = help.rest();
    for (const char* option : {"--card", "--setup", "--levels", "--trace", "--fail-request", "--unplug-after", "--control"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
    EXPECT_EQ(help.wait(), 0);
}

TEST(VirtualMeterProgram, BadLevelsFileIsRefused)
{
    TempDir dir;
    Spit(dir.file("levels"), "59.8\nloud\n");
    // The second line, loud, is not a number, so setup fails with status 2 before any client is
    // started.
    Process p(Args({"--levels", dir.file("levels")}, {}));
    p.rest();
    EXPECT_EQ(p.wait(), 2);
}

}  // namespace
