#pragma once

// The console's events as this program reads them (the handler is in
// stop_signals.cpp).

namespace helmert {

// What the console event `event` (CTRL_C_EVENT, …) asks of a run: the signal
// it is read as — SIGINT for Ctrl+C; SIGTERM for Ctrl+Break, the closing of
// the console and a shutdown — or 0 when it must not stop the run. A logoff
// is 0: Windows sends it only to processes outside the session that ends (a
// service, a scheduled task, a run started to outlive its user's session);
// those in it get the closing of their console. An event this program does
// not know is 0 too.
//
// Ctrl+C never comes to a process started with Ctrl+C ignored (`start /b`, a
// new process group, a parent that ignored it): Windows keeps it from the
// handler, so a run started so goes on to its end.
int StopSignalOfConsoleEvent(unsigned long event);

}  // namespace helmert
