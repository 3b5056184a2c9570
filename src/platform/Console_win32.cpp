// The console on Windows: the console tests, the key wait, the console
// window of the process's own, and text shown on the console as UTF-16.
#include "platform/Console.h"

#include "platform/CodePage.h"
#include "platform/FaultSwitch.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string_view>

namespace plat {

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

// ---- Conversion ------------------------------------------------------------

// Whether the code page has characters of more than one byte.
bool SeveralBytesPerCharacter(uint32_t codePage) {
    CPINFO info;
    return GetCPInfo(codePage, &info) && info.MaxCharSize > 1;
}

// The length of the leading part of the bytes that ends between two UTF-8
// characters: all of them, unless a sequence at the end is cut short. False
// in *valid when they are not UTF-8 (the length is then count).
size_t WholeUtf8(const char* bytes, size_t count, bool* valid) {
    const char* at = bytes;
    const char* const end = bytes + count;
    *valid = true;
    while (at < end) {
        const size_t length = Utf8CharacterLength(at, end);
        if (length > 0) {
            at += length;
            continue;
        }
        // A lead byte whose sequence the end cuts short waits for its rest.
        const auto lead = static_cast<unsigned char>(*at);
        const size_t wanted = lead >= 0xC2 && lead <= 0xDF   ? 2
                              : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                             : 0;
        const auto left = static_cast<size_t>(end - at);
        bool prefix = wanted > left;
        for (size_t k = 1; prefix && k < left; ++k) {
            const auto next = static_cast<unsigned char>(at[k]);
            prefix = next >= 0x80 && next <= 0xBF;
        }
        if (!prefix) {
            *valid = false;
            return count;
        }
        return static_cast<size_t>(at - bytes);
    }
    return count;
}

// The length of the leading part of the bytes that holds whole characters
// of the code page: all of them, unless the last is the lead byte of a
// character of two bytes (or, in UTF-8, a sequence cut short).
size_t WholeCharacters(uint32_t codePage, const char* bytes, size_t count) {
    if (codePage == CP_UTF8) {
        bool valid;
        return WholeUtf8(bytes, count, &valid);
    }
    if (!SeveralBytesPerCharacter(codePage)) {
        return count;
    }
    size_t at = 0;
    while (at < count) {
        if (!IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[at]))) {
            ++at;
        } else if (at + 1 < count) {
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// Converts count bytes into out (room for count characters); a byte that
// does not convert becomes the system's default character. The characters
// written.
size_t Convert(uint32_t codePage, const char* bytes, size_t count, wchar_t* out) {
    if (count == 0) {
        return 0;
    }
    const int made = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), out,
                                         static_cast<int>(count));
    if (made > 0) {
        return static_cast<size_t>(made);
    }
    // A code page that the system cannot convert at all: ASCII stays.
    for (size_t k = 0; k < count; ++k) {
        const auto byte = static_cast<unsigned char>(bytes[k]);
        out[k] = byte < 0x80 ? static_cast<wchar_t>(byte) : L'?';
    }
    return count;
}

// Writes the characters to the console, '\n' as it is.
void WriteCharacters(HANDLE console, const wchar_t* chars, size_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, chars, static_cast<DWORD>(count), &written, nullptr) ||
            written == 0) {
            return; // a console that went away: the rest is dropped
        }
        chars += written;
        count -= written;
    }
}

// ---- The relay of the C library's streams ---------------------------------

// The pipe's reader converts pieces of this size at most.
constexpr size_t kPieceBytes = 8192;

struct ConsoleRelay {
    bool Active = false;
    bool Relayed[3] = {};        // by descriptor: 1 and 2
    int Saved[3] = {-1, -1, -1}; // the console's descriptors while the pipe has their place
    HANDLE Console = nullptr;    // where the text is shown
    HANDLE Read = nullptr;       // the pipe's reading end
    HANDLE Thread = nullptr;
    uint32_t CodePage = 0;
    volatile LONG Utf8Lines = 0;
    char Bytes[kPieceBytes]; // the reader's bytes not shown yet
    wchar_t Chars[kPieceBytes];
};
ConsoleRelay gRelay;

// How long the reader waits for the rest of a line that is being written
// before it shows the part that came: the C library writes a formatted line
// a character at a time to a stream without a buffer.
constexpr ULONGLONG kLineWaitMilliseconds = 20;

// Converts what can be shown of the bytes held and shows it; the rest stays.
size_t ShowHeld(size_t held, bool end) {
    const bool utf8 = InterlockedCompareExchange(&gRelay.Utf8Lines, 0, 0) != 0;
    const ConsolePiece piece =
        ConsoleCharacters(gRelay.CodePage, utf8, gRelay.Bytes, held, end, gRelay.Chars);
    WriteCharacters(gRelay.Console, gRelay.Chars, piece.Characters);
    std::memmove(gRelay.Bytes, gRelay.Bytes + piece.Used, held - piece.Used);
    return held - piece.Used;
}

// The bytes that wait in the pipe.
DWORD Waiting() {
    DWORD waiting = 0;
    return PeekNamedPipe(gRelay.Read, nullptr, 0, nullptr, &waiting, nullptr) ? waiting : 0;
}

// The reader: until every writing end of the pipe is closed, shows what
// came once nothing more waits behind it, whole lines where they come soon.
DWORD WINAPI RelayText(void*) {
    size_t held = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(gRelay.Read, gRelay.Bytes + held, static_cast<DWORD>(kPieceBytes - held),
                      &got, nullptr)) {
            break; // every writer has gone
        }
        held += got;
        DWORD waiting = Waiting();
        if (waiting == 0 && held > 0 && gRelay.Bytes[held - 1] != '\n') {
            const ULONGLONG began = GetTickCount64();
            while (waiting == 0 && GetTickCount64() - began < kLineWaitMilliseconds) {
                Sleep(1);
                waiting = Waiting();
            }
        }
        if (waiting == 0 || held == kPieceBytes) {
            held = ShowHeld(held, false);
        }
    }
    ShowHeld(held, true);
    return 0;
}

// Gives the descriptors their console back: the pipe's writing ends that
// they were close with it.
void RestoreDescriptors() {
    for (int fd = 1; fd <= 2; ++fd) {
        if (gRelay.Relayed[fd]) {
            _dup2(gRelay.Saved[fd], fd);
            gRelay.Relayed[fd] = false;
        }
    }
}

// Closes the copies of the console's descriptors, the reader's one among
// them.
void CloseSaved() {
    for (int fd = 1; fd <= 2; ++fd) {
        if (gRelay.Saved[fd] >= 0) {
            _close(gRelay.Saved[fd]);
            gRelay.Saved[fd] = -1;
        }
    }
}

} // namespace

ConsolePiece ConsoleCharacters(uint32_t codePage, bool utf8Lines, const char* bytes, size_t count,
                               bool end, wchar_t* out) {
    ConsolePiece piece{0, 0};
    if (!utf8Lines) {
        piece.Used = end ? count : WholeCharacters(codePage, bytes, count);
        piece.Characters = Convert(codePage, bytes, piece.Used, out);
        return piece;
    }
    // Line by line: a '\n' is never part of another character in the code
    // pages that names are kept in, so every line ended holds whole ones.
    while (piece.Used < count) {
        const char* line = bytes + piece.Used;
        const size_t left = count - piece.Used;
        const void* newline = std::memchr(line, '\n', left);
        size_t length = left;
        if (newline != nullptr) {
            length = static_cast<size_t>(static_cast<const char*>(newline) - line) + 1;
        }
        size_t take = length;
        uint32_t from = CP_UTF8;
        if (newline == nullptr && !end) {
            // A line shown in part: its whole characters.
            bool valid;
            take = WholeUtf8(line, length, &valid);
            if (!valid) {
                from = codePage;
                take = WholeCharacters(codePage, line, length);
            }
        } else if (!IsValidUtf8(std::string_view(line, length))) {
            from = codePage;
        }
        piece.Characters += Convert(from, line, take, out + piece.Characters);
        piece.Used += take;
        if (take < length) {
            break; // a character's rest is coming
        }
    }
    return piece;
}

bool StdoutIsTerminal() {
    // The console itself, as for standard error: the run-time's test also
    // holds for the null device, and a line flushed one by one there costs
    // as much as on a console.
    return gRelay.Relayed[1] || IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool StderrIsTerminal() {
    // The console itself: the run-time's test also holds for the null
    // device, which is a character device too.
    if (gRelay.Relayed[2]) {
        return true;
    }
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return error != nullptr && error != INVALID_HANDLE_VALUE && sys::ConsoleMode(error, &mode) != 0;
}

bool StdinIsTerminal() {
    return IsConsole(GetStdHandle(STD_INPUT_HANDLE));
}

void WaitForKey() {
    if (!StdinIsTerminal()) {
        return; // no console: nothing to wait for
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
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

bool ConsoleWindowIsOwn() {
    if (!StdinIsTerminal()) {
        return false;
    }
    // A command prompt, or any other program that started this one in its
    // own console, is attached to it too.
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

void WriteStdoutText(const char* text, size_t length) {
    static const bool console = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    if (!console) {
        std::fwrite(text, 1, length, stdout);
        return;
    }
    std::fflush(stdout);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const uint32_t codePage = GetACP();
    constexpr size_t kPiece = 512;
    wchar_t chars[kPiece];
    while (length > 0) {
        const size_t count = length < kPiece ? length : kPiece;
        const ConsolePiece piece =
            ConsoleCharacters(codePage, false, text, count, count == length, chars);
        // Each '\n' as the run-time's text mode writes it.
        size_t from = 0;
        for (size_t k = 0; k < piece.Characters; ++k) {
            if (chars[k] == L'\n') {
                WriteCharacters(output, chars + from, k - from);
                WriteCharacters(output, L"\r\n", 2);
                from = k + 1;
            }
        }
        WriteCharacters(output, chars + from, piece.Characters - from);
        text += piece.Used;
        length -= piece.Used;
    }
}

void StartConsoleText() {
    if (gRelay.Active) {
        return;
    }
    const bool out = IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool err = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
    if (!out && !err) {
        return;
    }
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
        return;
    }
    // Text mode, as the console's descriptors have it: each '\n' reaches the
    // pipe as "\r\n", and a stream switched to binary keeps its bytes.
    const int pipe = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_TEXT);
    if (pipe < 0) {
        CloseHandle(read);
        CloseHandle(write);
        return;
    }
    // The console's descriptors are kept aside, so that the console stays
    // open to be written to and can be given back.
    bool ready = true;
    for (int fd = 1; fd <= 2; ++fd) {
        if (fd == 1 ? out : err) {
            gRelay.Saved[fd] = _dup(fd);
            ready = ready && gRelay.Saved[fd] >= 0;
        }
    }
    if (ready) {
        gRelay.Console = reinterpret_cast<HANDLE>(_get_osfhandle(gRelay.Saved[out ? 1 : 2]));
        gRelay.CodePage = GetACP();
        gRelay.Read = read;
        gRelay.Thread = CreateThread(nullptr, 0, RelayText, nullptr, 0, nullptr);
        ready = gRelay.Thread != nullptr;
    }
    if (!ready) {
        CloseSaved();
        _close(pipe);
        CloseHandle(read);
        gRelay.Read = nullptr;
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 1; fd <= 2; ++fd) {
        if (gRelay.Saved[fd] >= 0 && _dup2(pipe, fd) == 0) {
            gRelay.Relayed[fd] = true;
            // Each write reaches the pipe at once, in the order of the
            // writes to either stream.
            std::setvbuf(fd == 1 ? stdout : stderr, nullptr, _IONBF, 0);
        }
    }
    _close(pipe);
    gRelay.Active = true;
}

void ConsoleTextMayBeUtf8() {
    InterlockedExchange(&gRelay.Utf8Lines, 1);
}

void EndConsoleText() {
    if (!gRelay.Active) {
        return;
    }
    gRelay.Active = false;
    std::fflush(stdout);
    std::fflush(stderr);
    // The last writing ends of the pipe close with this: the reader shows
    // the rest and ends.
    RestoreDescriptors();
    WaitForSingleObject(gRelay.Thread, INFINITE);
    CloseSaved();
    CloseHandle(gRelay.Thread);
    CloseHandle(gRelay.Read);
    gRelay.Thread = nullptr;
    gRelay.Read = nullptr;
}

} // namespace plat
