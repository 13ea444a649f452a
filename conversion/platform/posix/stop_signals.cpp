/*
 * Turns SIGINT, SIGTERM and SIGHUP into a request the program reads through StopSignal, keeping
 * the handlers that were there so ReleaseStopSignals can put them back. The first signal records
 * its number, and the handler then sets each signal it catches back to its default, so a second
 * one ends the process. EndBySignal ends with a signal's default action, and HeldSignals blocks
 * every signal in its thread while it lives.
 */
#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>
#include <iterator>
#include <pthread.h>
#include <unistd.h>

namespace helmert {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

struct sigaction g_previous[std::size(kStopSignals)];
std::atomic<bool> g_caught[std::size(kStopSignals)];
bool g_installed = false;

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    // Only the first signal's number is kept; later ones do not overwrite it.
    g_stopSignal.compare_exchange_strong(none, signal);
    // The first signal asks politely; any stop signal after it ends the
    // program at once. The others are blocked while this runs.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        // Only signals with this handler are reset, so one the program was started ignoring stays
        // ignored.
        if (g_caught[i].load()) sigaction(kStopSignals[i], &fallback, nullptr);
    }
}

}  // namespace

void CatchStopSignals() {
    g_stopSignal.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        sigaction(kStopSignals[i], nullptr, &g_previous[i]);
        // What the program was started with ignored stays ignored.
        const bool ignored = !(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN;
        g_caught[i].store(!ignored);
        if (!ignored) sigaction(kStopSignals[i], &action, nullptr);
    }
    g_installed = true;
}

void ReleaseStopSignals() {
    if (!g_installed) return;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
        // Cleared before the restore, so a signal arriving now cannot set a restored handler back
        // to the default.
        g_caught[i].store(false);
        sigaction(kStopSignals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
    g_stopSignal.store(0);
}

int StopSignal() { return g_stopSignal.load(); }

void EndBySignal(int signal) {
    // With the default action and the signal unblocked, raise ends the process by the signal;
    // _exit gives the shell's status for that death, 143 for SIGTERM's 15, only if it did not.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    _exit(128 + signal);
}

// A write to a closed pipe then fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

struct HeldSignals::State {
    sigset_t previous;
};

HeldSignals::HeldSignals() : m_state(std::make_unique<State>()) {
    sigset_t all;
    sigfillset(&all);
    // Blocks in the calling thread only; the destructor restores the saved mask, and signals that
    // came meanwhile are delivered then.
    pthread_sigmask(SIG_BLOCK, &all, &m_state->previous);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &m_state->previous, nullptr); }

}  // namespace helmert
