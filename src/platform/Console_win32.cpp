// The terminal test and the key wait on Windows.
#include "platform/Console.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

namespace plat {

bool StdoutIsTerminal() {
    // The console itself, as for standard error: the run-time's test also
    // holds for the null device, and a line flushed one by one there costs
    // as much as on a console.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return output != nullptr && output != INVALID_HANDLE_VALUE &&
           GetConsoleMode(output, &mode) != 0;
}

bool StderrIsTerminal() {
    // The console itself: the run-time's test also holds for the null
    // device, which is a character device too.
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return error != nullptr && error != INVALID_HANDLE_VALUE && sys::ConsoleMode(error, &mode) != 0;
}

void WaitForKey() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        return; // no console: nothing to wait for
    }
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        // The wide form delivers a character of the code page's several
        // bytes as one key event, so the key is consumed whole. The console
        // mode is left as it is: Ctrl+C and closing the window end the wait
        // through the system's own handling, with nothing to restore.
        if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) {
            return;
        }
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
            continue;
        }
        switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
            continue; // a modifier alone does not end the wait
        default:
            return;
        }
    }
}

} // namespace plat
