#pragma once
// A child process for tests that run an executable (or, where a test needs its own code in
// another process, a function) with pipes for all three standard streams. A reader thread
// drains standard output and error as they come, so a chatty child never blocks on a full
// pipe; a test reads them line by line while the child runs or whole once it has ended.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class ChildProcess {
public:
    // Starts `executable` with `args` (argv[0] is the executable itself). `environment` holds
    // "NAME=value" entries set on top of this process's environment.
    ChildProcess(const std::string& executable, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {});
    // Runs `body` in a forked copy of this process; its result is the child's exit status.
    // Only for code that must run in another process (a process killed with a file open).
    explicit ChildProcess(const std::function<int()>& body);
    // Kills a child that is still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return _pid > 0; }

    // Standard input: written at once (a child that is gone does not raise SIGPIPE here).
    void Write(const std::string& text);
    void CloseInput();

    // The next line of standard output, without its newline; nothing once the child closed it
    // or `timeout` passed.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    void Kill(int signal);
    // Closes its input, waits for the child to end (killing it after `timeout`) and for both
    // streams to close. The exit status, or -1 when it did not exit by itself (a signal ended
    // it, or it was killed for taking too long).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(300));
    // After Wait: the signal that ended the child, 0 when it exited.
    int TermSignal() const { return _termSignal; }

    // Everything the child wrote so far.
    std::string Out() const;
    std::string Err() const;

private:
    bool OpenPipes(int (&in)[2], int (&out)[2], int (&err)[2]);
    void StartReader(int out, int err);
    void Reap(int options);

    pid_t _pid = -1;
    bool _reaped = false;
    int _status = -1;
    int _termSignal = 0;
    int _in = -1;
    std::thread _reader;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::string _stdout, _stderr;
    size_t _consumed = 0;
    bool _streamsClosed = false;
};

struct ChildRun {
    int status = -1;  // as ChildProcess::Wait
    std::string out;
    std::string err;
};

struct ChildRunOptions {
    std::string input;                     // written to standard input, which is then closed
    std::vector<std::string> environment;  // "NAME=value" on top of this process's environment
    std::chrono::milliseconds timeout = std::chrono::seconds(300);
};

// Runs `executable` with `args` to its end.
ChildRun RunChild(const std::string& executable, const std::vector<std::string>& args,
                  const ChildRunOptions& options = {});

}  // namespace TestSupport
