// win32.h - the Windows API for the example host's system calls, without
// windows.h's min and max macros or its rarely used parts; nothing elsewhere.
#ifndef HOSTSIDE_WIN32_H
#define HOSTSIDE_WIN32_H

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#endif // HOSTSIDE_WIN32_H
