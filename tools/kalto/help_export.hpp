#pragma once
// The help texts in the forms a system keeps them: a manual page (kalto.1) and completion
// scripts for bash, zsh and PowerShell, made from the same command tree as `kalto help`, so that
// the three never disagree. `kalto help --man`, `kalto help --completion SHELL`; the build
// writes them beside the program and the packages install them.
#include <CLI/CLI.hpp>
#include <string>

namespace kalto::cli {

// roff, one page with a section for every command.
std::string ManPage(const CLI::App& app, const std::string& version);

// "bash", "zsh" or "powershell"; throws CliError(Usage) for another shell.
std::string CompletionScript(const CLI::App& app, const std::string& shell);

}  // namespace kalto::cli
