#pragma once

#include <memory>

namespace helmert {

// The signals by which a user or the system asks a run to stop: SIGINT,
// SIGTERM and SIGHUP on POSIX (on Windows: Ctrl+C, Ctrl+Break and the closing
// of the console). One set of handlers serves the whole program.

// From now on a stop signal asks the program to stop instead of ending it:
// StopSignal() turns to the first one's number. A signal the program was
// started with ignored (nohup, a job a shell started in the background; on
// Windows, Ctrl+C under `start /b` or in a new process group) stays
// ignored. Once one has come, a second stop signal of any kind ends the
// program at once, as if none were caught.
void CatchStopSignals();

// Gives the stop signals back the handling they had before
// CatchStopSignals, and forgets a stop that came.
void ReleaseStopSignals();

// The number of the signal that asked to stop, or 0.
int StopSignal();

// Ends the program as `signal` ends it when nobody catches it, so that the
// caller sees why it ended.
[[noreturn]] void EndBySignal(int signal);

// Makes a write to a closed pipe fail as a write error instead of ending the
// program.
void IgnoreBrokenPipes();

// While it lives, every signal that would stop or end the program from
// outside waits, and comes when it goes: a short series of steps (the
// renames of a commit) runs whole.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace helmert
