// The call-site arguments that every output call carries.
#pragma once

// The file name without its folders, so that messages that name the site do
// not depend on where the tool was built.
#define OLVEX_HERE __FILE_NAME__, __LINE__

#if defined(__MINGW32__)
#define OLVEX_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define OLVEX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif
