#pragma once
// The one mapping of kalto's failures to what the operator sees: the class the command exits with
// (exit_codes.hpp) and its line. A failed step on a scale maps from the library's failure
// (scale_failure.hpp) here, the same for every command and every scale of a fleet; a local
// failure (a file, the command line, an input) is a CliError from where it was found. Whatever
// reaches the top of a command (main, one scale of a fleet) is reported through ReportOf.
#include <cstdint>
#include <exception>
#include <string>

#include "tools/kalto/exit_codes.hpp"
#include "tools/kalto/scale_failure.hpp"
#include "tools/kalto/target.hpp"

namespace kalto::cli {

// The steps whose failures read differently from the others': the login (it also opens the port
// or socket, and checks the login code) and the live weight (its answer is the status block).
inline constexpr const char* LoginStep = "login";
inline constexpr const char* WeightStep = "weight";

// Where a step ran, as its failure names it.
struct ScalePlace {
    std::string address;       // the operator's name for the scale ("10.0.0.5:5001", "serial:/dev/ttyUSB0")
    TargetSpec target;         // the scale as the command line named it
    std::string handleTarget;  // the library's target ("udp:10.0.0.5:5001")
    std::string capturePath;   // --capture, when given
    int32_t attempts = 1;      // the first and the retries
};

// The error a failed step `what` ("items 1 to 4 (file lines 2 to 5)", "login") ends the command
// with: its exit class and "<what>: refused by the scale at ADDRESS" and the like.
CliError StepFailed(const std::string& what, const ScaleFailure& failure, const ScalePlace& place);

// What reached the top of a command, as the operator reads it: a CliError's class and line;
// anything else is an operation that did not complete (Exit::Failed), with its text.
struct Report {
    Exit code = Exit::Failed;
    std::string line;
};
Report ReportOf(const std::exception& error);

}  // namespace kalto::cli
