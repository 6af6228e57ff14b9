// A child that crashes: an access violation that nothing handles. It ends as
// a crashed program ends, with the exception's code as its status, and
// without the error report's dialog, which would wait for a person.

#include <windows.h>

namespace {

LONG WINAPI end_with_the_code(EXCEPTION_POINTERS* /*exception*/)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_with_the_code);
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
}
