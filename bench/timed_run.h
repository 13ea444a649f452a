#pragma once

#include <string>
#include <vector>

// Runs the program args[0] with `args` and returns its wall time in seconds,
// or -1 when it could not start or did not exit with status 0. `peakKb`, when
// given, receives the child's peak resident memory, `exitStatus` its exit
// status (-1 when it did not exit), `processorSeconds` its user and system
// time. With `discardOutput` the child's standard output and standard error
// go to /dev/null.
double TimedRun(const std::vector<std::string>& args, long* peakKb = nullptr, int* exitStatus = nullptr,
                bool discardOutput = false, double* processorSeconds = nullptr);

// The median of `values` (the mean of the middle two for an even count); 0
// for none.
double Median(std::vector<double> values);
