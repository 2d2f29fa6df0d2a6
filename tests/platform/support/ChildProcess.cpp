/*
 * Starts a child by spawning an executable or forking a function, and keeps the parent's ends of
 * its three pipes. A reader thread moves standard output and error into two strings under a mutex
 * and signals a condition variable, on which ReadLine and Wait sleep. The process id, exit state
 * and input descriptor are used without that mutex, so one thread at a time may drive an object.
 * The reader works on the object itself, so the destructor has to join it.
 */
#include "platform/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace TestSupport {

namespace {

// Entries of -1 are skipped, so a partly filled set of pipes can be passed.
void CloseAll(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
}

}  // namespace

bool ChildProcess::OpenPipes(int (&in)[2], int (&out)[2], int (&err)[2]) {
    // A child that died mid-session must fail the test, not kill it with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Set before the first pipe2 call, so that if the second fails, the cleanup closes the first
    // pair and skips the other four entries.
    in[0] = in[1] = out[0] = out[1] = err[0] = err[1] = -1;
    // Close-on-exec keeps the parent's ends out of a spawned program. If it inherited the write
    // end of its own input, it would never see end of file.
    if (pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0) return true;
    CloseAll({in[0], in[1], out[0], out[1], err[0], err[1]});
    return false;
}

ChildProcess::ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
    int in[2], out[2], err[2];
    if (!OpenPipes(in, out, err)) return;

    std::vector<std::string> argStrings{executable};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // The pointers refer into argStrings, which must stay unchanged until the spawn call. The same
    // holds for envp and envStrings.
    std::vector<char*> argv;
    for (auto& arg : argStrings) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // This process's environment with the given entries replacing those of the same name.
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // With "A=2" in the given entries, an inherited "A=1" has the same name "A" and is
        // dropped. The given entries are then appended.
        std::string current(*entry);
        std::string name = current.substr(0, current.find('='));
        bool replaced = false;
        for (const auto& added : environment) replaced |= added.substr(0, added.find('=')) == name;
        if (!replaced) envStrings.push_back(current);
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The copies made by dup2 do not carry close-on-exec, so the three standard streams survive
    // into the new program while the original pipe descriptors close.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // posix_spawn returns an error number and may leave the id undefined on failure, so it is set
    // to -1 for Started. The path is used as given, with no search through PATH.
    if (posix_spawn(&_pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends. While it held a write end of the output pipes, the
    // reader would never see them close.
    CloseAll({in[0], out[1], err[1]});
    if (_pid <= 0) {
        CloseAll({in[1], out[0], err[0]});
        return;
    }
    _in = in[1];
    StartReader(out[0], err[0]);
}

ChildProcess::ChildProcess(const std::function<int()>& body) {
    int in[2], out[2], err[2];
    if (!OpenPipes(in, out, err)) return;
    std::fflush(nullptr);  // nothing buffered in this process is written twice
    _pid = fork();
    if (_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // No exec follows here, so close-on-exec does not help and the child closes the pipe
        // descriptors itself, including its copy of the write end of its own input.
        CloseAll({in[0], in[1], out[0], out[1], err[0], err[1]});
        int status = body();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors copied from the test process. It
        // does not flush stdio either, hence the flush just before.
        _exit(status);
    }
    CloseAll({in[0], out[1], err[1]});
    if (_pid < 0) {
        CloseAll({in[1], out[0], err[0]});
        return;
    }
    _in = in[1];
    StartReader(out[0], err[0]);
}

// The child is ended before the join, because the reader stops when the write ends of both pipes
// are closed.
ChildProcess::~ChildProcess() {
    CloseInput();
    if (_pid > 0 && !_reaped) {
        kill(_pid, SIGKILL);
        Reap(0);
    }
    if (_reader.joinable()) _reader.join();
}

void ChildProcess::StartReader(int out, int err) {
    _reader = std::thread([this, out, err] {
        // poll ignores negative descriptors, so a finished stream is set to -1 and the loop goes
        // on with the other. A hang-up is reported without being asked for, and read then gives
        // the remaining bytes or 0 for the end.
        pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
        int open = 2;
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                // The lock covers the append but not poll or read, so callers are not held up
                // while the child is silent.
                std::lock_guard lock(_mutex);
                (i == 0 ? _stdout : _stderr).append(buffer, static_cast<size_t>(n));
                _changed.notify_all();
            }
        }
        CloseAll({fds[0].fd, fds[1].fd});
        std::lock_guard lock(_mutex);
        _streamsClosed = true;
        _changed.notify_all();
    });
}

// A pipe may take part of the text, so the loop continues from the offset reached. An error such
// as a closed pipe ends the write without a report.
void ChildProcess::Write(const std::string& text) {
    size_t written = 0;
    while (_in >= 0 && written < text.size()) {
        const ssize_t n = write(_in, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

void ChildProcess::CloseInput() {
    if (_in >= 0) close(_in);
    _in = -1;
}

// The predicate itself takes the line. With "ab\ncd\n" and _consumed at 0, the newline is at 2,
// the line is "ab" and _consumed becomes 3. A last line without a newline is not returned here but
// remains in Out.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    std::optional<std::string> line;
    _changed.wait_for(lock, timeout, [&] {
        const auto end = _stdout.find('\n', _consumed);
        if (end != std::string::npos) {
            line = _stdout.substr(_consumed, end - _consumed);
            _consumed = end + 1;
            return true;
        }
        return _streamsClosed;
    });
    return line;
}

void ChildProcess::Kill(int signal) {
    // Once reaped, the id may be given to an unrelated process, so no signal is sent to it.
    if (_pid > 0 && !_reaped) kill(_pid, signal);
}

// Options of 0 block until the child ends. WNOHANG yields 0 while it still runs, and the fields
// stay as they are. An exit with 2 gives status 2 and signal 0; a SIGKILL gives -1 and 9.
void ChildProcess::Reap(int options) {
    int raw = 0;
    pid_t reaped;
    do {
        reaped = waitpid(_pid, &raw, options);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != _pid) return;
    _reaped = true;
    _status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    _termSignal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    // Closed first, so a child that reads its input to the end can finish.
    CloseInput();
    if (_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!_reaped) {
        Reap(WNOHANG);
        if (_reaped) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(_pid, SIGKILL);
            Reap(0);
            // Set after Reap, since the child may have exited normally just before the kill and
            // would otherwise report that status.
            _status = -1;
            break;
        }
        // waitpid has no timeout, so the child is checked every 2 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The streams close with the child (unless something it started still holds them).
    std::unique_lock lock(_mutex);
    // With a timeout of 10 s, this wait ends at the latest 15 s after Wait began, even if a stream
    // is still open.
    _changed.wait_until(lock, deadline + std::chrono::seconds(5), [&] { return _streamsClosed; });
    return _status;
}

std::string ChildProcess::Out() const {
    // The reader may be appending, so a copy is made under the lock. It includes lines ReadLine
    // has already returned.
    std::lock_guard lock(_mutex);
    return _stdout;
}

std::string ChildProcess::Err() const {
    std::lock_guard lock(_mutex);
    return _stderr;
}

ChildRun RunChild(const std::string& executable, const std::vector<std::string>& args,
                  const ChildRunOptions& options) {
    ChildProcess child(executable, args, options.environment);
    ChildRun run;
    if (!child.Started()) {
        run.err = "cannot start " + executable;
        return run;
    }
    // All the input is written before waiting. This does not deadlock with a child that answers as
    // it reads, since the reader thread keeps emptying its output.
    child.Write(options.input);
    run.status = child.Wait(options.timeout);
    run.out = child.Out();
    run.err = child.Err();
    return run;
}

}  // namespace TestSupport
