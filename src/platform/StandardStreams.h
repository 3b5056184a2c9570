// The standard streams as the tool finds them at start-up. Console output is
// never the build's concern: a standard stream that is closed must not be
// taken over by a file the build opens, and one whose reader has gone must
// not end the process.
#pragma once

namespace plat {

// Called first thing, before anything opens a file. Opens the null device on
// each of the standard descriptors 0, 1 and 2 that is not open, so that no
// file of the build is given one of them, and makes a write to a pipe whose
// reader has gone, or one past the file-size limit, fail as a write instead
// of ending the process. False when
// a closed descriptor cannot be opened on the null device.
bool PrepareStandardStreams();

// For a tool whose output is its result: opens the null device for reading
// on each of the standard descriptors 0, 1 and 2 that is not open, so that no
// file opened later is given one of them and a write to a closed stream
// still fails, as the tool must tell. False when one cannot be opened there.
bool HoldClosedStandardStreams();

// Makes standard output carry bytes unchanged (no newline translation), for
// a file's bytes written there; false when it cannot. Linux has nothing to
// change.
bool SetStdoutBinary();

} // namespace plat
