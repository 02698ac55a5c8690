/*
 * A host built the way MSVC builds one (clang for the -windows-msvc target, lld-link, no C
 * run-time), linked against kaltodrv.lib alone: it prints kaltoVersion, connects to the scale
 * named by the environment variable KALTO_TARGET, reads the weight and disconnects. Exit code 0
 * when every call answered as it should.
 */
#include "kaltodrv.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) unsigned long __stdcall GetEnvironmentVariableA(const char* name, char* value, unsigned long size);

/* The compiler's mark that floating point is used, which the C run-time would define. */
int _fltused = 0;

static void Print(const char* text) {
    unsigned long size = 0, written = 0;
    while (text[size] != '\0') ++size;
    WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, 0);
}

void __stdcall start(void) {
    char target[256];
    double weight = -1.0;
    unsigned int faults = 0;
    Print(kaltoVersion());
    Print("\n");
    if (GetEnvironmentVariableA("KALTO_TARGET", target, sizeof target) == 0) ExitProcess(2);
    if (kaltoConnectEx(0, "none.ini", target) != 0) faults |= 1;
    if (kaltoGetPluWeight(&weight) != 0 || weight < 0.0) faults |= 2;
    if (kaltoDisConnectEx(target) != 0) faults |= 4;
    if (kaltoTransferPLUCluster(0) != -1) faults |= 8; /* no link any more */
    Print(faults == 0 ? "connected, weighed, disconnected\n" : "a call failed\n");
    ExitProcess(faults);
}
