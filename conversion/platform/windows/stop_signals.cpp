// Stop requests on Windows: the console's events (console_events.h). The
// handler runs on a thread of its own: it only sets flags, and the run stops
// and cleans up on its own threads.
#include "platform/stop_signals.h"

#include "platform/windows/console_events.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace helmert {
namespace {

std::atomic<int> g_stopSignal{0};
std::atomic<int> g_held{0};
std::atomic<bool> g_endWhenReleased{false};
bool g_installed = false;

// The exit status of a program that Ctrl+C ended.
constexpr UINT kEndedByControlC = 0xC000013A;

BOOL WINAPI OnControl(DWORD event) {
    // A logoff is taken, so that the default handler does not end the run.
    if (event == CTRL_LOGOFF_EVENT) return TRUE;
    const int signal = StopSignalOfConsoleEvent(event);
    if (signal == 0) return FALSE;
    int none = 0;
    if (g_stopSignal.compare_exchange_strong(none, signal)) {
        if (event == CTRL_CLOSE_EVENT || event == CTRL_SHUTDOWN_EVENT) {
            // Windows ends the process when this returns: give the run a
            // moment to stop and remove its temporary files.
            Sleep(3000);
        }
        return TRUE;
    }
    // A second request ends the program at once, after a commit in progress.
    if (g_held.load() > 0) {
        g_endWhenReleased.store(true);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int StopSignalOfConsoleEvent(unsigned long event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

void CatchStopSignals() {
    g_stopSignal.store(0);
    if (!g_installed) g_installed = SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

void ReleaseStopSignals() {
    if (g_installed) SetConsoleCtrlHandler(OnControl, FALSE);
    g_installed = false;
    g_stopSignal.store(0);
}

int StopSignal() { return g_stopSignal.load(); }

void EndBySignal(int) {
    ExitProcess(kEndedByControlC);
}

// Windows has no SIGPIPE: a write to a closed pipe fails already.
void IgnoreBrokenPipes() {}

struct HeldSignals::State {};

HeldSignals::HeldSignals() : m_state(std::make_unique<State>()) { g_held.fetch_add(1); }

HeldSignals::~HeldSignals() {
    if (g_held.fetch_sub(1) == 1 && g_endWhenReleased.load()) EndBySignal(g_stopSignal.load());
}

}  // namespace helmert
