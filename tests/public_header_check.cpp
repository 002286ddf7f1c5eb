// The public header as a C++17 translation unit (see public_header_check.c).
#include <kovrel/kovrel.h>

namespace {
[[maybe_unused]] KovrelInitializeFn initialize = Kovrel_Initialize;
[[maybe_unused]] KovrelMotionUpdateJobFn update = Kovrel_MotionUpdateJob_FloatMotionAdapter;
[[maybe_unused]] KovrelRichTextParserGetSymbols4096Fn symbols = Kovrel_RichTextParser_GetSymbols_4096;
}  // namespace
