/* The public header as a C11 translation unit: it must compile cleanly with
 * every warning on (the build turns them into errors for this file) and hold
 * its layout checks in C as it does in C++ (public_header_check.cpp). */
#include <kovrel/kovrel.h>

/* One use of each kind of declaration, so that nothing is only parsed. */
KovrelInitializeFn kovrel_header_check_initialize = Kovrel_Initialize;
KovrelMotionUpdateJobFn kovrel_header_check_update = Kovrel_MotionUpdateJob_FloatMotionAdapter;
KovrelRichTextParserGetSymbols4096Fn kovrel_header_check_symbols = Kovrel_RichTextParser_GetSymbols_4096;
